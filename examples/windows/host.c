/* A Windows host of qelerror: starts the catalogue (the "qelerror" folder beside the
 * program), looks a code up, records a component error against a business and reads
 * the business's document back. It prints each step and ends with 0 when every step
 * gave what it should.
 *
 * It uses qelerror.h and three kernel32 functions only, so that it builds with a C run
 * time (MSVC, mingw) and without one (QELERROR_EXAMPLE_NO_CRT: clang-cl with neither
 * Microsoft's headers nor its libraries). */
#include "qelerror.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static int failed = 0;

static unsigned long Length(const char* text) {
    unsigned long n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

static int Contains(const char* text, const char* part) {
    unsigned long n = Length(part);
    for (; *text != '\0'; ++text) {
        unsigned long i = 0;
        while (i < n && text[i] == part[i]) ++i;
        if (i == n) return 1;
    }
    return 0;
}

static void Print(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle((unsigned long)-11), text, Length(text), &written, 0);  /* standard output */
}

/* Prints "ok: STEP" or "FAILED: STEP", and counts the failures. */
static void Step(int passed, const char* step) {
    Print(passed ? "ok: " : "FAILED: ");
    Print(step);
    Print("\n");
    if (!passed) ++failed;
}

static char business[64];
static char document[4096];

int main(void) {
    int length = 0;
    const char* message;
    Step(QelErr_Init() >= 1, "description files read from the qelerror folder");
    message = QelErr_GetErrorMessageEx("en-us", "net", 0x1001);
    Step(Contains(message, "did not answer"), "net 0x1001 in English");
    Print(message);
    Print("\n");
    Step(QelErr_CreateBusinessID(business) == QELERR_OK, "a business identifier made");
    Step(QelErr_SetBusinessID(business) == QELERR_OK, "the thread bound to the business");
    Step(QelErr_SetComponentError("Disk", 12, "disk %d is full", 2) == QELERR_OK, "a component error recorded");
    Step(QelErr_GetComponentErrorXml(document, (int)sizeof document, &length) == QELERR_OK &&
             Contains(document, "disk 2 is full"),
         "the business's document read back");
    Print(document);
    Print("\n");
    QelErr_RemoveComponentError();
    QelErr_Uninit();
    Print(failed == 0 ? "all steps passed\n" : "some steps FAILED\n");
    return failed;
}

#ifdef QELERROR_EXAMPLE_NO_CRT
/* Without a C run time: the entry point, and the two memory functions the compiler may
 * call on its own. */
void* memset(void* target, int value, unsigned int size) {
    volatile unsigned char* p = (volatile unsigned char*)target;
    while (size-- > 0) *p++ = (unsigned char)value;
    return target;
}

void* memcpy(void* target, const void* source, unsigned int size) {
    volatile unsigned char* p = (volatile unsigned char*)target;
    const unsigned char* q = (const unsigned char*)source;
    while (size-- > 0) *p++ = *q++;
    return target;
}

void __stdcall start(void) { ExitProcess((unsigned int)main()); }
#endif
