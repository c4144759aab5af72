/* What the MSVC-ABI callers need without any C run time: three kernel32 functions,
 * the memory functions the compiler may call, text helpers, checks that count, and the
 * stack pointer, read around each call into the DLL. */
#ifndef QELERROR_TESTS_MSVC_FREESTANDING_H
#define QELERROR_TESTS_MSVC_FREESTANDING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void* memset(void* target, int value, size_t size) {
    volatile unsigned char* p = (volatile unsigned char*)target;
    while (size-- > 0) *p++ = (unsigned char)value;
    return target;
}

void* memcpy(void* target, const void* source, size_t size) {
    volatile unsigned char* p = (volatile unsigned char*)target;
    const unsigned char* q = (const unsigned char*)source;
    while (size-- > 0) *p++ = *q++;
    return target;
}

#ifdef __cplusplus
}
#endif

static size_t Length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

static int Same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static int Contains(const char* text, const char* part) {
    size_t n = Length(part);
    for (; *text != '\0'; ++text) {
        size_t i = 0;
        while (i < n && text[i] == part[i]) ++i;
        if (i == n) return 1;
    }
    return 0;
}

static void Copy(char* target, const char* text) {
    while ((*target++ = *text++) != '\0') {
    }
}

static void Out(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle((unsigned long)-11), text, (unsigned long)Length(text), &written, 0);
}

static void OutNumber(int value) {
    char digits[16];
    int i = 15;
    digits[i] = '\0';
    if (value == 0) digits[--i] = '0';
    while (value > 0) {
        digits[--i] = (char)('0' + value % 10);
        value /= 10;
    }
    Out(digits + i);
}

static int checks = 0;
static int failures = 0;

static void Check(int condition, const char* what, int line) {
    ++checks;
    if (condition) return;
    ++failures;
    Out("check failed, line ");
    OutNumber(line);
    Out(": ");
    Out(what);
    Out("\n");
}
#define CHECK(condition) Check((condition) ? 1 : 0, #condition, __LINE__)

static void* StackPointer(void) {
    void* sp;
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

/* Runs `call` and checks that the stack pointer is where it was: a convention that
 * does not match the DLL's leaves it elsewhere. */
#define CALL(call)                                           \
    do {                                                     \
        void* before_call = StackPointer();                  \
        call;                                                \
        Check(StackPointer() == before_call, #call, __LINE__); \
    } while (0)

/* Prints the runner's line and ends the process with the result. */
static void Finish(void) {
    OutNumber(checks - failures);
    Out(" passed, ");
    OutNumber(failures);
    Out(" failed\n");
    ExitProcess(failures == 0 ? 0 : 1);
}

#endif
