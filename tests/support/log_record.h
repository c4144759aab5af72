// Turns one call of the logging library's record function into a LogRecord.
#ifndef QELERROR_TESTS_LOG_RECORD_H
#define QELERROR_TESTS_LOG_RECORD_H

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "log_capture.h"

inline LogRecord MakeLogRecord(int level, const char* module, const char* format, va_list args) {
    LogRecord record;
    record.level = level;
    record.module = module != nullptr ? module : "";
    record.format = format != nullptr ? format : "";
    record.line = 0;
    // Reading the prefix values advances the list, so it is done on a copy; vsnprintf below needs
    // `args` from the first value.
    va_list copy;
    va_copy(copy, args);
    // The prefix is 14 characters long. Only when it matches are the first three arguments known
    // to be a string, an int and a string; otherwise none is read here.
    if (std::strncmp(record.format.c_str(), "<%s(%d) - %s> ", 14) == 0) {
        const char* file = va_arg(copy, const char*);
        record.line = va_arg(copy, int);
        const char* function = va_arg(copy, const char*);
        record.file = file != nullptr ? file : "";
        record.function = function != nullptr ? function : "";
    }
    va_end(copy);
    char text[8192];
    // Longer texts are cut to 8191 characters.
    std::vsnprintf(text, sizeof text, record.format.c_str(), args);
    record.text = text;
    std::string::size_type end = record.text.find("> ");
    record.message = end == std::string::npos ? record.text : record.text.substr(end + 2);
    return record;
}

#endif
