// The test process's own qlog_write: the library finds it in the process and binds it.
#include <mutex>

#include "log_capture.h"
#include "log_record.h"

namespace {

std::mutex records_lock;
// Allocated once and never freed, so a record logged during static destruction at exit still finds
// a live vector.
std::vector<LogRecord>& Records() {
    static std::vector<LogRecord>* records = new std::vector<LogRecord>();
    return *records;
}

}  // namespace

// C linkage and default visibility keep the plain name findable by a lookup in the process.
extern "C" __attribute__((visibility("default"))) int qlog_write(int level, const char* module,
                                                                const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogRecord record = MakeLogRecord(level, module, format, args);
    va_end(args);
    // Locked only once the record is built, so threads format in parallel and wait just for the
    // append.
    std::lock_guard<std::mutex> guard(records_lock);
    Records().push_back(record);
    return 0;
}

std::vector<LogRecord> TakeLogRecords() {
    std::lock_guard<std::mutex> guard(records_lock);
    std::vector<LogRecord> taken;
    // The swap empties the shared list under the lock without copying records.
    taken.swap(Records());
    return taken;
}

std::vector<LogRecord> TakeLogRecordsOf(const std::string& function) {
    std::vector<LogRecord> matching;
    for (LogRecord& record : TakeLogRecords()) {
        if (record.function == function) matching.push_back(record);
    }
    return matching;
}
