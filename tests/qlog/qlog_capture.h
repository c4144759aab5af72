/* The tests' own logging library: it keeps every record it is given, and the tests
 * read them back through these functions. */
#ifndef QELERROR_TESTS_QLOG_CAPTURE_H
#define QELERROR_TESTS_QLOG_CAPTURE_H

#if defined(_WIN32)
#if defined(QLOG_CAPTURE_BUILDING)
#define QLOG_CAPTURE_API __declspec(dllexport)
#else
#define QLOG_CAPTURE_API __declspec(dllimport)
#endif
#else
#define QLOG_CAPTURE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QlogCaptured {
    int level;
    int line;
    char module[64];
    char format[512];
    char file[512];
    char function[128];
    char text[4096];
    /* The values after the prefix's three, as the format's conversions took them:
     * a %s as its text, a %d as signed and a %u or %x as unsigned decimal. */
    int value_count;
    char values[8][256];
} QlogCaptured;

/* The record function: exported as "qlog_write" on Linux, by number 18 on Windows. */
QLOG_CAPTURE_API int qlog_write(int level, const char* module, const char* format, ...);

/* Moves up to `max` records, oldest first, into `out`; returns how many. */
QLOG_CAPTURE_API int qlog_capture_take(QlogCaptured* out, int max);

#ifdef __cplusplus
}
#endif

#endif
