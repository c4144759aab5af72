/* A host that loads and unloads the DLL in a loop (LoadLibrary, a start, a lookup, a
 * tracked error, the stop, FreeLibrary) with the process's TLS indexes nearly used up:
 * an unload that leaves an index behind would exhaust them within a few cycles, and
 * the records would then say "failed to TlsAlloc". Every cycle must answer as the
 * first did, and the process must have as many free indexes at the end as at the
 * start, and as many open handles as after the first cycle: the runtimes linked into the
 * DLL made thread handles, events and semaphores at each load that nothing closed. It
 * also prints the heap memory in use a cycle (measured, not checked: a goal of memory
 * is no test's).
 *
 * Usage: reload_cycles_test [CYCLES [SPARE]], SPARE the free indexes left to the
 * cycles (0: none held back); "reload_cycles_test 5000 0" is the long run. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qelerror.h"
#include "qlog_capture.h"
#include "support/check.h"

typedef int(__stdcall* IntOfVoid)(void);
typedef void(__stdcall* VoidOfVoid)(void);
typedef const char*(__stdcall* LookupEx)(const char*, const char*, uint32_t);
typedef int(__stdcall* IntOfText)(const char*);
typedef int(__stdcall* IntOfBuffer)(char*);
typedef int(__stdcall* Xml)(char*, int, int*);
typedef int (*Record)(const char*, int, const char*, ...);

/* What one cycle saw, compared with the first cycle's. */
typedef struct Cycle {
    int loaded;
    int started;
    char message[256];
    int created, bound, recorded, fetched, removed;
    int report_holds_error; /* the report text holds the error just recorded */
    int slot_failures; /* records of a failed TlsAlloc/TlsSetValue */
} Cycle;

enum { kMaxIndexes = 2048 };
static DWORD held[kMaxIndexes];
static int held_count = 0;

/* The number of TLS indexes the process can still allocate. */
static int FreeIndexes(void) {
    DWORD taken[kMaxIndexes];
    int n = 0;
    while (n < kMaxIndexes) {
        DWORD index = TlsAlloc();
        if (index == TLS_OUT_OF_INDEXES) break;
        taken[n++] = index;
    }
    for (int i = 0; i < n; ++i) TlsFree(taken[i]);
    return n;
}

/* Takes indexes until only `spare` are left. */
static void HoldAllBut(int spare) {
    int keep = FreeIndexes() - spare;
    while (held_count < keep) held[held_count++] = TlsAlloc();
}

/* The handles open in the process. (Wine's GetProcessHandleCount answers 0: each
 * value is asked for.) */
static int OpenHandles(void) {
    int open = 0;
    for (DWORD value = 4; value < (1u << 16); value += 4) {
        DWORD flags;
        if (GetHandleInformation((HANDLE)(ULONG_PTR)value, &flags)) ++open;
    }
    return open;
}

/* The bytes in use in every heap of the process. */
static size_t HeapInUse(void) {
    HANDLE heaps[256];
    DWORD n = GetProcessHeaps(256, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < n && i < 256; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

static void ReleaseHeld(void) {
    while (held_count > 0) TlsFree(held[--held_count]);
}

static int SlotFailures(void) {
    QlogCaptured records[16];
    int failures_seen = 0;
    int n;
    while ((n = qlog_capture_take(records, 16)) > 0) {
        for (int i = 0; i < n; ++i) {
            if (strstr(records[i].text, "failed to Tls") != NULL) ++failures_seen;
        }
    }
    return failures_seen;
}

#define FIND(type, name) ((type)(void*)GetProcAddress(library, name))

static void RunCycle(Cycle* cycle) {
    memset(cycle, 0, sizeof *cycle);
    HMODULE library = LoadLibraryA("qelerror.dll");
    cycle->loaded = library != NULL;
    if (library == NULL) return;
    IntOfVoid init = FIND(IntOfVoid, "QelErr_Init");
    VoidOfVoid uninit = FIND(VoidOfVoid, "QelErr_Uninit");
    LookupEx message = FIND(LookupEx, "QelErr_GetErrorMessageEx");
    IntOfBuffer create = FIND(IntOfBuffer, "QelErr_CreateBusinessID");
    IntOfText bind = FIND(IntOfText, "QelErr_SetBusinessID");
    Record record = FIND(Record, "QelErr_SetComponentError");
    Xml get_xml = FIND(Xml, "QelErr_GetComponentErrorXml");
    IntOfVoid remove_business = FIND(IntOfVoid, "QelErr_RemoveComponentError");
    if (init && uninit && message && create && bind && record && get_xml && remove_business) {
        char id[33] = {0};
        char report[4096] = {0};
        int size = 0;
        cycle->started = init() >= 0;
        snprintf(cycle->message, sizeof cycle->message, "%s", message("en-us", "system", 2));
        cycle->created = create(id);
        cycle->bound = bind(id);
        cycle->recorded = record("Reload", 42, "cycle %s", "text");
        cycle->fetched = get_xml(report, (int)sizeof report, &size);
        cycle->report_holds_error = strstr(report, "ErrCode=\"42\"") != NULL &&
                                    strstr(report, ">cycle text</ErrInfo>") != NULL;
        cycle->removed = remove_business();
        uninit();
    }
    FreeLibrary(library);
    cycle->slot_failures = SlotFailures();
}

static int SameCycle(const Cycle* a, const Cycle* b) {
    return a->loaded == b->loaded && a->started == b->started && strcmp(a->message, b->message) == 0 &&
           a->created == b->created && a->bound == b->bound && a->recorded == b->recorded &&
           a->fetched == b->fetched && a->report_holds_error == b->report_holds_error &&
           a->removed == b->removed && a->slot_failures == b->slot_failures;
}

int main(int argc, char** argv) {
    int cycles = argc > 1 ? atoi(argv[1]) : 200;
    int spare = argc > 2 ? atoi(argv[2]) : 16;

    /* The first cycle takes whatever the host's own runtime takes once. */
    Cycle first;
    RunCycle(&first);
    CHECK(first.loaded && first.started && first.message[0] != '\0');
    CHECK(first.created == 0 && first.bound == 0 && first.recorded == 0 && first.fetched == 0);
    CHECK(first.report_holds_error);
    CHECK(first.slot_failures == 0);

    int handles_before = OpenHandles();
    size_t heap_before = HeapInUse();
    int free_before = FreeIndexes();
    if (spare > 0) HoldAllBut(spare);
    int differing = 0;
    for (int i = 2; i <= cycles; ++i) {
        Cycle cycle;
        RunCycle(&cycle);
        if (!SameCycle(&cycle, &first)) {
            if (differing++ == 0) {
                fprintf(stderr, "cycle %d differs from cycle 1 (loaded %d, bound %d, recorded %d, TLS failures %d)\n",
                        i, cycle.loaded, cycle.bound, cycle.recorded, cycle.slot_failures);
            }
        }
    }
    CHECK(differing == 0);
    ReleaseHeld();
    int free_after = FreeIndexes();
    int handles_after = OpenHandles();
    size_t heap_after = HeapInUse();
    printf("%d cycles; free TLS indexes %d before, %d after; open handles %d before, %d after; "
           "%.0f heap bytes a cycle\n",
           cycles, free_before, free_after, handles_before, handles_after,
           cycles > 1 ? ((double)heap_after - (double)heap_before) / (cycles - 1) : 0.0);
    CHECK(free_after == free_before);
    CHECK(handles_after == handles_before);
    return CheckSummary();
}
