#include "qlog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "util.h"

namespace qel {

namespace {
// The bound record function: the override, the logging library or the built-in
// writer; null until something is bound.
std::atomic<platform::LogFunction> bound_sink{nullptr};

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

platform::LogFunction LogSink() {
    if (platform::LogFunction sink = bound_sink.load(std::memory_order_acquire)) return sink;
    // A function-local static looks the logging library up exactly once, even when the
    // first records come from several threads at the same time.
    static const platform::LogFunction found = [] {
        platform::LogFunction library = platform::FindLogFunction();
        return library != nullptr ? library : &WriteLogToStderr;
    }();
    return BindOnce(found);
}

platform::LogFunction LogSinkIfBound() {
    platform::LogFunction sink = bound_sink.load(std::memory_order_acquire);
    return sink != nullptr ? sink : &WriteLogToStderr;
}

void BindLoadedLogSink() {
    if (platform::LogFunction found = platform::FindLoadedLogFunction()) BindOnce(found);
}

namespace {

enum class Verbosity { kOff, kProblems, kAll };

struct FallbackSettings {
    Verbosity verbosity = Verbosity::kProblems;
    std::FILE* stream = stderr;
};

// QELERROR_LOG (off, problems, all) and QELERROR_LOG_FILE, read at the first record.
const FallbackSettings& Settings() {
    static const FallbackSettings settings = [] {
        FallbackSettings chosen;
        std::string value;
        if (platform::EnvironmentValue("QELERROR_LOG", value)) {
            if (value == "off") chosen.verbosity = Verbosity::kOff;
            if (value == "all") chosen.verbosity = Verbosity::kAll;
        }
        if (platform::EnvironmentValue("QELERROR_LOG_FILE", value) && !value.empty()) {
            // Kept open for the life of the process: records may come until its end.
            if (std::FILE* file = std::fopen(value.c_str(), "a")) {
                chosen.stream = file;
            } else {
                std::fprintf(stderr, "qelerror: cannot open the log file %s (%s); records go to standard error\n",
                             value.c_str(), std::strerror(errno));
            }
        }
        return chosen;
    }();
    return settings;
}

// The library's routine notices (start, release, an error recorded, a stack set, a
// buffer too small in the two-call protocol): written only with QELERROR_LOG=all.
bool IsRoutineNotice(const char* format) {
    static const char kPrefix[] = "<%s(%d) - %s> ";
    static const char* const kRoutine[] = {"The qelerror module initialization.", "The qelerror module release.",
                                           "set error message of component,", "the error stack is:",
                                           "the buffer small,"};
    const char* message = std::strncmp(format, kPrefix, sizeof kPrefix - 1) == 0 ? format + sizeof kPrefix - 1 : format;
    for (const char* routine : kRoutine) {
        if (std::strncmp(message, routine, std::strlen(routine)) == 0) return true;
    }
    return false;
}

}  // namespace

int WriteLogToStderr(int level, const char* module, const char* format, ...) {
    const FallbackSettings& settings = Settings();
    if (format == nullptr) format = "";
    if (settings.verbosity == Verbosity::kOff ||
        (settings.verbosity == Verbosity::kProblems && IsRoutineNotice(format))) {
        return 0;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    platform::FormatTruncated(text, sizeof text, format, args);
    va_end(args);

    std::string when = TimeToStr(platform::CurrentTime());
    // One fputs per record keeps lines from different threads whole.
    char line[2200];
    std::snprintf(line, sizeof line, "%s [%d] %s: %s\n", when.c_str(), level,
                  module != nullptr ? module : "", text);
    std::fputs(line, settings.stream);
    if (settings.stream != stderr) std::fflush(settings.stream);
    return 0;
}

}  // namespace qel
