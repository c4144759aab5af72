// Records the library wrote through the logging library, captured by the tests' own
// logging library (a qlog_write in the test process on Linux, qlog.dll on Windows).
#ifndef QELERROR_TESTS_LOG_CAPTURE_H
#define QELERROR_TESTS_LOG_CAPTURE_H

#include <string>
#include <vector>

struct LogRecord {
    int level;
    std::string module;
    std::string format;    // as passed, prefix included
    std::string file;      // first prefix value
    int line;              // second prefix value
    std::string function;  // third prefix value
    std::string text;      // the whole record text, formatted
    std::string message;   // the text after the "<file(line) - function> " prefix
    // The values of the format's own conversions: a %s as its text, a %d as signed and
    // a %x as unsigned decimal.
    std::vector<std::string> values;
};

// Every record since the last call, oldest first; the capture starts empty.
std::vector<LogRecord> TakeLogRecords();

// The records whose function is `function`, among those taken now.
std::vector<LogRecord> TakeLogRecordsOf(const std::string& function);

#endif
