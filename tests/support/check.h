/* Checks for the plain-C test programs, which end with the runner's line
 * "N passed, N failed". */
#ifndef QELERROR_TESTS_CHECK_H
#define QELERROR_TESTS_CHECK_H

#include <stdio.h>

static int checks = 0;
static int failures = 0;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        ++checks;                                                                         \
        if (!(condition)) {                                                               \
            ++failures;                                                                   \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                                 \
    } while (0)

/* Prints the summary line; the program's exit status. */
static int CheckSummary(void) {
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}

#endif
