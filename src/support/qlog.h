// The logging adapter: every record of the library goes through QLOG.
#ifndef QELERROR_SUPPORT_QLOG_H
#define QELERROR_SUPPORT_QLOG_H

#include "platform.h"
#include "qelerror.h"

namespace qel {

// The bound record function: the logging library's, or the built-in writer to
// standard error. Bound once, on the first call.
platform::LogFunction LogSink();

// Binds `sink` in place of the logging library, for the records from then on (for the
// library's own tools and tests, which report in their own way; called at their start).
void OverrideLogSink(platform::LogFunction sink);

// The bound record function without binding it, for records written inside the
// loader's notifications (DllMain), where loading the logging library could deadlock
// on the loader lock: before the binding they go to the built-in writer.
platform::LogFunction LogSinkIfBound();

// Binds the logging library now if it is already in the process, loading nothing (safe
// inside DllMain): at process attach.
void BindLoadedLogSink();

// A host's log handler (QelErr_SetLogHandler): receives each record with `context`
// and the format's values as a va_list. While one is set, every record goes to it, in
// place of the bound record function; null returns to that.
// The public header's type, whose calling convention the host compiled its handler with.
using HostLogHandler = QelErr_LogHandler;
void SetHostLogHandler(HostLogHandler handler, void* context);

// A record function that drops every record: for the library's tools, fuzzers, tests
// and benchmarks, which report in their own way (OverrideLogSink(&DropLogRecord)).
inline int DropLogRecord(int, const char*, const char*, ...) { return 0; }

// What a record tells, as its call site says: a problem, or a routine event (a start,
// a release, an error recorded, a stack set, a buffer too small in the two-call
// protocol). A host's logging library receives both alike; the built-in writer tells
// them apart by this alone, never by a record's wording.
enum class RecordKind { kProblem, kRoutine };

// The built-in writer, for a process without the logging library: one line per record
// on standard error (or the file QELERROR_LOG_FILE names); by default only the records
// that report a problem, all of them with QELERROR_LOG=all, none with QELERROR_LOG=off.
// Control characters of the texts are escaped, so that every record is one line.
// WriteLogToStderr takes problems, WriteRoutineLogToStderr routine events.
int WriteLogToStderr(int level, const char* module, const char* format, ...) noexcept;
int WriteRoutineLogToStderr(int level, const char* module, const char* format, ...) noexcept;

// The record function for a routine event: the bound one, except that the built-in
// writer takes routine events by its routine form; null where the record would be
// dropped anyway (the built-in writer without QELERROR_LOG=all, DropLogRecord), so
// that a recording then spends nothing on its record.
platform::LogFunction RoutineSink() noexcept;

// Closes the file of QELERROR_LOG_FILE, if the built-in writer opened one; records
// from then on go to standard error. At the library's unload, never at the process's
// exit, when other threads may still be writing.
void CloseLogFile();

}  // namespace qel

// QLOG(level, "Class::Method", "text with %s", values...) writes one record of a
// problem with the call site's file and line in the "<file(line) - function> " prefix.
#define QLOG(level, function, format, ...)                                                       \
    ::qel::LogSink()((level), "qelerror", "<%s(%d) - %s> " format, __FILE__, __LINE__, (function), \
                     ##__VA_ARGS__)

// QLOG for a routine event (RecordKind::kRoutine): no call at all, and no value read,
// where the record would be dropped (RoutineSink).
#define QLOG_ROUTINE(level, function, format, ...)                                                     \
    do {                                                                                               \
        if (const ::qel::platform::LogFunction qlog_routine_sink = ::qel::RoutineSink()) {            \
            qlog_routine_sink((level), "qelerror", "<%s(%d) - %s> " format, __FILE__, __LINE__, (function), \
                              ##__VA_ARGS__);                                                          \
        }                                                                                              \
    } while (false)

// QLOG for the library's notifications: never binds (see LogSinkIfBound).
#define QLOG_IN_NOTIFICATION(level, function, format, ...)                                         \
    ::qel::LogSinkIfBound()((level), "qelerror", "<%s(%d) - %s> " format, __FILE__, __LINE__, (function), \
                            ##__VA_ARGS__)

#endif
