#include "qlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace qel {

namespace {
// The bound record function: the override, the logging library or the built-in
// writer; null until something is bound.
std::atomic<platform::LogFunction> bound_sink{nullptr};

// The host's handler and its context, changed together: a sequence lock, so that a
// record never pairs one handler with another's context, and neither a record nor a
// change ever waits on a lock that a handler calling back in could hold. The version
// is odd while a change is being made.
struct HandlerSlot {
    std::atomic<uint32_t> version{0};
    std::atomic<HostLogHandler> handler{nullptr};
    std::atomic<void*> context{nullptr};
};
HandlerSlot host_handler;

// The threads inside a handler call, one entry per call: a handler whose own calls
// write records gets them too, up to kMaxHandlerDepth on one thread; deeper ones go to
// the bound function, so that a handler that logs from every record cannot recurse
// without end. A table rather than thread-local storage, which on Windows would be
// allocated (and freed) behind the library's back, also in its thread notifications.
// When every entry is taken, records still reach the handler, uncounted.
constexpr int kMaxHandlerDepth = 8;
constexpr int kInsideEntries = 64;
std::atomic<uint64_t> inside_handler[kInsideEntries];

int HandlerDepth(uint64_t thread) {
    int depth = 0;
    for (const std::atomic<uint64_t>& entry : inside_handler) {
        if (entry.load(std::memory_order_relaxed) == thread) ++depth;
    }
    return depth;
}

// Enters the calling thread in the table for one handler call, and takes it out again.
class InsideHandler {
public:
    explicit InsideHandler(uint64_t thread) {
        for (std::atomic<uint64_t>& entry : inside_handler) {
            uint64_t free = 0;
            if (entry.compare_exchange_strong(free, thread, std::memory_order_relaxed)) {
                entry_ = &entry;
                return;
            }
        }
    }
    ~InsideHandler() {
        if (entry_ != nullptr) entry_->store(0, std::memory_order_relaxed);
    }
    InsideHandler(const InsideHandler&) = delete;
    InsideHandler& operator=(const InsideHandler&) = delete;

private:
    std::atomic<uint64_t>* entry_ = nullptr;
};

bool CurrentHandler(HostLogHandler& handler, void*& context) {
    for (;;) {
        uint32_t before = host_handler.version.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            handler = host_handler.handler.load(std::memory_order_relaxed);
            context = host_handler.context.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (host_handler.version.load(std::memory_order_relaxed) == before) return handler != nullptr;
        }
        std::this_thread::yield();
    }
}

platform::LogFunction BoundOrFound();

// The record function while a handler is set: hands the record to the handler, or to
// the bound function when the handler was taken away meanwhile.
int CallHostHandler(int level, const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    HostLogHandler handler = nullptr;
    void* context = nullptr;
    if (CurrentHandler(handler, context)) {
        InsideHandler inside(platform::CurrentThreadId());
        try {
            handler(context, level, module, format, args);
        } catch (...) {
            // A host's C++ handler that throws: the record's caller goes on, as when a
            // log write fails.
        }
    } else {
        // Taken away since LogSink chose it (rare): the default takes the record's text.
        char text[2048];
        platform::FormatTruncated(text, sizeof text, format != nullptr ? format : "", args);
        BoundOrFound()(level, module, "%s", text);
    }
    va_end(args);
    return 0;
}

// Whether a record of the calling thread goes to the host's handler.
bool HandlerTakes() {
    return host_handler.handler.load(std::memory_order_acquire) != nullptr &&
           HandlerDepth(platform::CurrentThreadId()) < kMaxHandlerDepth;
}

// Binds `sink` unless something is bound already; returns what is bound.
platform::LogFunction BindOnce(platform::LogFunction sink) {
    platform::LogFunction expected = nullptr;
    return bound_sink.compare_exchange_strong(expected, sink, std::memory_order_acq_rel) ? sink : expected;
}
}  // namespace

void OverrideLogSink(platform::LogFunction sink) {
    // It wins over a logging library bound at process attach.
    bound_sink.store(sink, std::memory_order_release);
}

void SetHostLogHandler(HostLogHandler handler, void* context) {
    uint32_t version = host_handler.version.load(std::memory_order_relaxed);
    for (;;) {
        if ((version & 1u) == 0 &&
            host_handler.version.compare_exchange_weak(version, version + 1, std::memory_order_relaxed)) {
            break;
        }
        std::this_thread::yield();
        version = host_handler.version.load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    host_handler.handler.store(handler, std::memory_order_relaxed);
    host_handler.context.store(context, std::memory_order_relaxed);
    host_handler.version.store(version + 2, std::memory_order_release);
}

platform::LogFunction LogSink() {
    if (HandlerTakes()) return &CallHostHandler;
    return BoundOrFound();
}

namespace {

platform::LogFunction BoundOrFound() {
    if (platform::LogFunction sink = bound_sink.load(std::memory_order_acquire)) return sink;
    // Looked up without any lock held, never inside a function-local static's guard:
    // the look-up loads the logging library, which waits for the loader's lock, and a
    // host's DllMain that holds that lock may be writing a record at the same time (it
    // would wait for the guard for ever). Threads whose first records race each look it
    // up; the first binding wins.
    platform::LogFunction library = platform::FindLogFunction();
    return BindOnce(library != nullptr ? library : &WriteLogToStderr);
}

}  // namespace

platform::LogFunction LogSinkIfBound() {
    if (HandlerTakes()) return &CallHostHandler;
    platform::LogFunction sink = bound_sink.load(std::memory_order_acquire);
    return sink != nullptr ? sink : &WriteLogToStderr;
}

void BindLoadedLogSink() {
    if (platform::LogFunction found = platform::FindLoadedLogFunction()) BindOnce(found);
}

namespace {

enum class Verbosity { kOff, kProblems, kAll };

// The file QELERROR_LOG_FILE names, while it is open; null: standard error. Closed at
// the library's unload (CloseLogFile), so that a host that loads and unloads the
// library in a loop does not gather open files.
std::atomic<platform::LogFile*> log_file{nullptr};

// QELERROR_LOG (off, problems, all), read at the first record with QELERROR_LOG_FILE,
// which is opened then.
Verbosity ChosenVerbosity() {
    static const Verbosity verbosity = [] {
        Verbosity chosen = Verbosity::kProblems;
        std::string value;
        if (platform::EnvironmentValue("QELERROR_LOG", value)) {
            if (value == "off") chosen = Verbosity::kOff;
            if (value == "all") chosen = Verbosity::kAll;
        }
        // By its wide name on Windows: a folder outside the ANSI code page opens too.
        if (platform::EnvironmentPath("QELERROR_LOG_FILE", value) && !value.empty()) {
            std::string why;
            if (platform::LogFile* file = platform::OpenLogFile(value, why)) {
                log_file.store(file, std::memory_order_release);
            } else {
                std::fprintf(stderr, "qelerror: cannot open the log file %s (%s); records go to standard error\n",
                             platform::PathForRecords(value).c_str(), why.c_str());
            }
        }
        return chosen;
    }();
    return verbosity;
}

// Appends `text` to `out` (room for `size` bytes, NUL included) with every control
// character but the tab escaped ("\n", "\r", "\x1b"): a host's text holding a line
// end cannot forge a line of the log. Stops before an escape that would not fit.
void AppendEscaped(char* out, size_t size, const char* text) {
    size_t used = std::strlen(out);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        char escaped[5] = {static_cast<char>(*c), 0, 0, 0, 0};
        if (*c == '\n') {
            std::memcpy(escaped, "\\n", 3);
        } else if (*c == '\r') {
            std::memcpy(escaped, "\\r", 3);
        } else if ((*c < 0x20 && *c != '\t') || *c == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", *c);
        }
        size_t length = std::strlen(escaped);
        if (used + length + 1 > size) break;
        std::memcpy(out + used, escaped, length + 1);
        used += length;
    }
}

}  // namespace

void CloseLogFile() {
    if (platform::LogFile* file = log_file.exchange(nullptr, std::memory_order_acq_rel)) platform::CloseLog(file);
}

namespace {

int WriteRecord(RecordKind kind, int level, const char* module, const char* format, va_list args) noexcept {
    // Called from the library's notifications as well as from its exports: nothing
    // thrown (only the first call's reading of the settings allocates) may leave it.
    try {
        Verbosity verbosity = ChosenVerbosity();
        if (format == nullptr) format = "";
        if (verbosity == Verbosity::kOff || (verbosity == Verbosity::kProblems && kind == RecordKind::kRoutine)) {
            return 0;
        }
        char text[2048];
        platform::FormatTruncated(text, sizeof text, format, args);

        char when[32] = {0};
        std::tm fields;
        if (platform::LocalTime(platform::CurrentTime(), fields)) {
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &fields);
        }
        // One line per record, written whole by one append to the log file (or one
        // fputs to standard error), which keeps lines from different threads and
        // processes whole.
        char line[4608];
        std::snprintf(line, sizeof line, "%s [%d] ", when, level);
        AppendEscaped(line, sizeof line - 1, module != nullptr ? module : "");
        AppendEscaped(line, sizeof line - 1, ": ");
        AppendEscaped(line, sizeof line - 1, text);
        std::strcat(line, "\n");
        if (platform::LogFile* file = log_file.load(std::memory_order_acquire)) {
            platform::AppendLogLine(file, line, std::strlen(line));
        } else {
            std::fputs(line, stderr);
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace

int WriteLogToStderr(int level, const char* module, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    int result = WriteRecord(RecordKind::kProblem, level, module, format, args);
    va_end(args);
    return result;
}

int WriteRoutineLogToStderr(int level, const char* module, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    int result = WriteRecord(RecordKind::kRoutine, level, module, format, args);
    va_end(args);
    return result;
}

platform::LogFunction RoutineSink() noexcept {
    platform::LogFunction sink = LogSink();
    if (sink == &DropLogRecord) return nullptr;
    if (sink != &WriteLogToStderr) return sink;
    try {
        return ChosenVerbosity() == Verbosity::kAll ? &WriteRoutineLogToStderr : nullptr;
    } catch (...) {
        return &WriteRoutineLogToStderr;  // which reads the settings again and drops what it must
    }
}

}  // namespace qel
