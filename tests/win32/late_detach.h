/* What late_detach.dll calls at a thread's end, and what it saw. */
#ifndef QELERROR_TESTS_WIN32_LATE_DETACH_H
#define QELERROR_TESTS_WIN32_LATE_DETACH_H

#include <windows.h>

typedef struct LateDetachCalls {
    int(__cdecl* set_component_error)(const char*, int, const char*, ...);
    int(__stdcall* set_business_id)(const char*);
    const char*(__stdcall* get_business_id)(void);
} LateDetachCalls;

typedef struct LateDetachResults {
    int ran;
    int recorded;
    int bound;
    const char* bound_id;
    const char* bound_id_after;
} LateDetachResults;

#endif
