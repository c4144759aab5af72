/*
 * Drains the capture library's records through its C interface and copies them into LogRecord
 * objects, whose strings outlive the batch buffer. Taking records consumes them, even those the
 * function filter discards.
 */
#include "log_capture.h"

#include <vector>

#include "qlog_capture.h"

std::vector<LogRecord> TakeLogRecords() {
    std::vector<LogRecord> records;
    QlogCaptured batch[16];
    // Fetches up to 16 at a time until none is left; 40 records take batches of 16, 16 and 8, then
    // an empty one.
    for (int n; (n = qlog_capture_take(batch, 16)) > 0;) {
        for (int i = 0; i < n; ++i) {
            LogRecord record;
            record.level = batch[i].level;
            record.line = batch[i].line;
            record.module = batch[i].module;
            record.format = batch[i].format;
            record.file = batch[i].file;
            record.function = batch[i].function;
            record.text = batch[i].text;
            record.values.assign(batch[i].values, batch[i].values + batch[i].value_count);
            // Without a "> " the whole text is the message.
            std::string::size_type end = record.text.find("> ");
            record.message = end == std::string::npos ? record.text : record.text.substr(end + 2);
            records.push_back(record);
        }
    }
    return records;
}

std::vector<LogRecord> TakeLogRecordsOf(const std::string& function) {
    std::vector<LogRecord> matching;
    for (LogRecord& record : TakeLogRecords()) {
        if (record.function == function) matching.push_back(record);
    }
    return matching;
}
