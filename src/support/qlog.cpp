#include "qlog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "util.h"

namespace qel {

namespace {
platform::LogFunction override_sink = nullptr;
// The bound record function, once bound; null before.
std::atomic<platform::LogFunction> bound_sink{nullptr};
}  // namespace

void OverrideLogSink(platform::LogFunction sink) {
    override_sink = sink;
    // It wins over a logging library bound at process attach.
    bound_sink.store(sink, std::memory_order_release);
}

platform::LogFunction LogSink() {
    if (platform::LogFunction sink = bound_sink.load(std::memory_order_acquire)) return sink;
    // A function-local static binds exactly once, even when the first records come
    // from several threads at the same time.
    static const platform::LogFunction sink = [] {
        if (override_sink != nullptr) return override_sink;
        platform::LogFunction found = platform::FindLogFunction();
        return found != nullptr ? found : &WriteLogToStderr;
    }();
    platform::LogFunction expected = nullptr;
    bound_sink.compare_exchange_strong(expected, sink, std::memory_order_acq_rel);
    return bound_sink.load(std::memory_order_acquire);
}

platform::LogFunction LogSinkIfBound() {
    platform::LogFunction sink = bound_sink.load(std::memory_order_acquire);
    return sink != nullptr ? sink : &WriteLogToStderr;
}

void BindLoadedLogSink() {
    if (override_sink != nullptr) return;
    if (platform::LogFunction found = platform::FindLoadedLogFunction()) {
        platform::LogFunction expected = nullptr;
        bound_sink.compare_exchange_strong(expected, found, std::memory_order_acq_rel);
    }
}

int WriteLogToStderr(int level, const char* module, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    platform::FormatTruncated(text, sizeof text, format != nullptr ? format : "", args);
    va_end(args);

    std::string when = TimeToStr(platform::CurrentTime());
    // One fputs per record keeps lines from different threads whole.
    char line[2200];
    std::snprintf(line, sizeof line, "%s [%d] %s: %s\n", when.c_str(), level,
                  module != nullptr ? module : "", text);
    std::fputs(line, stderr);
    return 0;
}

}  // namespace qel
