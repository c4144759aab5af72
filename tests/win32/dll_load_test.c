/* The DLL as a Windows host meets it: loaded with LoadLibraryA, every undecorated
 * export called through GetProcAddress by its plain name with a __stdcall pointer
 * (the stack pointer is compared around each call, so that a convention mismatch
 * fails here), and the thread notifications seen through their records. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "qelerror.h"
#include "support/check.h"
#include "qlog_capture.h"


/* Reads ESP through GNU inline assembly, so this builds only for 32-bit x86. The value belongs to
   this function's own frame and has no meaning alone; it serves to compare two reads made from the
   same caller, as CALL_CHECKED does. The volatile keeps the compiler from folding the two reads
   into one. */
static void* stack_pointer(void) {
    void* sp;
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

/* Calls `call` and checks that the stack pointer is where it was. */
#define CALL_CHECKED(call)                        \
    do {                                          \
        void* before = stack_pointer();           \
        call;                                     \
        CHECK(stack_pointer() == before && #call); \
    } while (0)

/* Set once by main and read by Find, so the load must come before the first FIND. */
static HMODULE library;
/* A missing export is printed and counted as a failure, but the search goes on, so one run names
   every export that is missing. The caller may therefore hold NULL until main tests the failure
   count. */
static FARPROC Find(const char* name) {
    FARPROC found = GetProcAddress(library, name);
    if (found == NULL) fprintf(stderr, "missing export %s\n", name);
    CHECK(found != NULL);
    return found;
}
#define FIND(type, name) ((type)(void*)Find(name))

/* Under __stdcall the called function pops its own arguments, so each type must match its export
   in parameter count and size. Lookup, for instance, has two 4-byte arguments and its callee pops
   8 bytes; calling it through a three-argument type would leave ESP 4 bytes off, which
   CALL_CHECKED reports. */
typedef int(__stdcall* IntOfVoid)(void);
typedef void(__stdcall* VoidOfVoid)(void);
typedef const char*(__stdcall* TextOfVoid)(void);
typedef const char*(__stdcall* TextOfText)(const char*);
typedef const char*(__stdcall* Lookup)(const char*, uint32_t);
typedef const char*(__stdcall* LookupEx)(const char*, const char*, uint32_t);
typedef int(__stdcall* Info)(const char*, const char*, uint32_t, const char**, const char**);
typedef int(__stdcall* LanguageList)(char*, int*);
typedef int(__stdcall* ModuleList)(const char*, char*, int*);
typedef int(__stdcall* IntOfText)(const char*);
typedef int(__stdcall* IntOfBuffer)(char*);
typedef int(__stdcall* IntOfStack)(_COMERRSTACK_*);
typedef int(__stdcall* Xml)(char*, int, int*);
/* The one type without __stdcall: a variadic callee cannot know how many bytes to pop, so the
   caller cleans the stack. */
typedef int (*Record)(const char*, int, const char*, ...);
typedef int(__stdcall* SetHandler)(QelErr_LogHandler, void*);
typedef const char*(__stdcall* TextOfInt)(int);

/* Both the counter and, by its address, the context registered with the handler. */
static int handled = 0;
static void __stdcall Handler(void* context, int level, const char* module, const char* format, va_list values) {
    (void)module;
    (void)format;
    (void)values;
    /* Counts only when the registered pointer comes back unchanged and the level arrives as 4, so
       arguments shifted by a wrong convention would leave the count at 0. */
    if (context == &handled && level == 4) ++handled;
}

/* Looks at no more than 64 captured records. The function name must match exactly, the text only
   as a part, and the level must be 4. */
static int CountRecords(const char* function, const char* text) {
    QlogCaptured records[64];
    int n = qlog_capture_take(records, 64);
    int matching = 0;
    for (int i = 0; i < n; ++i) {
        if (strcmp(records[i].function, function) == 0 && strstr(records[i].text, text) != NULL &&
            records[i].level == 4) {
            ++matching;
        }
    }
    return matching;
}

static HANDLE started;
static HANDLE go;

static DWORD WINAPI WaitThenEnd(LPVOID unused) {
    (void)unused;
    /* By the time this runs, the thread's attach notifications are over, so a library loaded
       afterwards can only see its end. */
    SetEvent(started);
    WaitForSingleObject(go, INFINITE);
    return 0;
}
/* The body is empty because only the thread's start and end matter here. */
static DWORD WINAPI EndAtOnce(LPVOID unused) {
    (void)unused;
    return 0;
}

int main(void) {
    /* Both events are manual-reset and start unset: once set they stay set, so it does not matter
       whether the wait or the SetEvent comes first. */
    started = CreateEventA(NULL, TRUE, FALSE, NULL);
    go = CreateEventA(NULL, TRUE, FALSE, NULL);
    /* Running before the load: a thread that has not started yet would still get the
     * thread-attach notification when it does. */
    HANDLE before_load = CreateThread(NULL, 0, WaitThenEnd, NULL, 0, NULL);
    WaitForSingleObject(started, INFINITE);

    library = LoadLibraryA("qelerror.dll");
    CHECK(library != NULL);
    if (library == NULL) return 1;
    qlog_capture_take(NULL, 0);

    /* A thread created after the load gets its block from the thread-attach
     * notification: its detach frees it without a record. */
    HANDLE after_load = CreateThread(NULL, 0, EndAtOnce, NULL, 0, NULL);
    /* A thread's handle is signalled only after its detach notifications have run, so a record
       written there already exists when the count is taken. */
    WaitForSingleObject(after_load, INFINITE);
    CloseHandle(after_load);
    CHECK(CountRecords("DllMain", "the lpvData is null.") == 0);
    /* A thread from before the load had no notification and never called: no block. */
    SetEvent(go);
    WaitForSingleObject(before_load, INFINITE);
    CloseHandle(before_load);
    CHECK(CountRecords("DllMain", "the lpvData is null.") == 1);

    IntOfVoid init = FIND(IntOfVoid, "QelErr_Init");
    VoidOfVoid uninit = FIND(VoidOfVoid, "QelErr_Uninit");
    Lookup message = FIND(Lookup, "QelErr_GetErrorMessage");
    Lookup suggestion = FIND(Lookup, "QelErr_GetErrorSuggestion");
    LookupEx message_ex = FIND(LookupEx, "QelErr_GetErrorMessageEx");
    LookupEx suggestion_ex = FIND(LookupEx, "QelErr_GetErrorSuggestionEx");
    Info info = FIND(Info, "QelErr_GetErrorInfo");
    TextOfVoid default_language = FIND(TextOfVoid, "QelErr_GetDefaultLanguage");
    TextOfText chinese = FIND(TextOfText, "QelErr_GetChineseDescOfLang");
    LanguageList languages = FIND(LanguageList, "QelErr_GetLanguageList");
    ModuleList modules = FIND(ModuleList, "QelErr_GetModuleList");
    IntOfBuffer create = FIND(IntOfBuffer, "QelErr_CreateBusinessID");
    IntOfText bind = FIND(IntOfText, "QelErr_SetBusinessID");
    IntOfText join = FIND(IntOfText, "QelErr_SetAsynBusinessID");
    TextOfVoid bound = FIND(TextOfVoid, "QelErr_GetBusinessID");
    Record record = FIND(Record, "QelErr_SetComponentError");
    IntOfText set_xml = FIND(IntOfText, "QelErr_SetComponentErrorXml");
    IntOfStack set_stack = FIND(IntOfStack, "QelErr_SetComponentErrorStack");
    IntOfStack get_stack = FIND(IntOfStack, "QelErr_GetComponentErrorStack");
    Xml get_xml = FIND(Xml, "QelErr_GetComponentErrorXml");
    IntOfVoid reset = FIND(IntOfVoid, "QelErr_ResetComponentError");
    IntOfVoid remove_business = FIND(IntOfVoid, "QelErr_RemoveComponentError");
    IntOfVoid clear = FIND(IntOfVoid, "QelErr_ClearComponentError");
    SetHandler set_handler = FIND(SetHandler, "QelErr_SetLogHandler");
    IntOfText set_dir = FIND(IntOfText, "QelErr_SetCatalogueDir");
    IntOfText set_encoding = FIND(IntOfText, "QelErr_SetCallerEncoding");
    TextOfInt result_text = FIND(TextOfInt, "QelErr_ResultText");
    /* Below, the pointers are called without a NULL test, so a missing export has to end the run
       here. */
    if (failures != 0) return 1;
    /* The two names of one function are one address. */
    CHECK(GetProcAddress(library, "_Z13GetBusinessIDv") == (FARPROC)(void*)bound);
    CHECK(GetProcAddress(library, "_Z19ClearComponentErrorv") == (FARPROC)(void*)clear);

    /* None of the checks below accepts -1, so the starting value cannot pass for an answer. */
    int result = -1;
    const char* text = NULL;
    const char* msg = NULL;
    const char* sug = NULL;
    char buffer[4096];
    int size = 0;
    /* 32 characters and the terminating zero. */
    char id[33];
    _COMERRSTACK_ stack;

    CALL_CHECKED(result = init());
    CALL_CHECKED(text = message_ex("en-us", "system", 2));
    CHECK(text != NULL && text[0] != '\0');
    CALL_CHECKED(text = message("system", 2));
    CALL_CHECKED(text = suggestion("system", 2));
    CALL_CHECKED(text = suggestion_ex("en-us", "system", 2));
    /* Looks at the text of suggestion_ex alone; the two calls before it are tested for their stack
       use only. */
    CHECK(text != NULL && text[0] == '\0');
    CALL_CHECKED(result = info("en-us", "system", 2, &msg, &sug));
    CHECK(result == 1 && msg != NULL && sug != NULL);
    CALL_CHECKED(text = default_language());
    CALL_CHECKED(text = chinese("zh-cn"));
    /* Plain char is signed here by default, so without the cast the byte 0xD6 would compare as -42
       and never match. */
    CHECK(text != NULL && (unsigned char)text[0] == 0xD6);
    CALL_CHECKED(result = languages(NULL, &size));
    CHECK(result >= 2);
    CALL_CHECKED(result = modules("en-us", NULL, &size));
    CHECK(result >= 1);

    /* The loading thread had no thread-attach notification: its block comes on first use. */
    CALL_CHECKED(result = create(id));
    CHECK(result == 0 && strlen(id) == 32);
    CALL_CHECKED(result = bind(id));
    CHECK(result == 0);
    CALL_CHECKED(text = bound());
    CHECK(text != NULL && strcmp(text, id) == 0);
    CALL_CHECKED(result = join(id));
    CALL_CHECKED(result = record("Dll", 7, "%s %d", "called", 3));
    CHECK(result == 0);
    CALL_CHECKED(result = get_xml(NULL, 0, &size));
    CHECK(result == 0 && size > 1);
    CALL_CHECKED(result = get_xml(buffer, (int)sizeof buffer, &size));
    /* The format "%s %d" with "called" and 3 gives "called 3", which shows that the variadic
       arguments crossed into the DLL intact. */
    CHECK(result == 0 && strstr(buffer, ">called 3</ErrInfo>") != NULL);
    CALL_CHECKED(result = get_stack(&stack));
    /* One record was made since the bind, with code 7, so one entry with that code is expected. */
    CHECK(result == 0 && stack.count == 1 && stack.entries[0].error_code == 7);
    CALL_CHECKED(result = set_stack(&stack));
    CHECK(result == 8); /* a 32-character identifier comes back cut to 31 */
    CALL_CHECKED(result = set_xml("not xml"));
    CHECK(result == 1);
    CALL_CHECKED(result = reset());
    CALL_CHECKED(result = remove_business());
    CALL_CHECKED(result = clear());
    CHECK(result == 0);

    /* The configuration calls. */
    CALL_CHECKED(result = set_handler(&Handler, &handled));
    CALL_CHECKED(text = message(NULL, 1));
    /* Here result still holds the answer of set_handler, as the lookup between them writes to
       text; the NULL module name is what makes the one record counted. */
    CHECK(result == 0 && handled == 1);
    CALL_CHECKED(result = set_handler(NULL, NULL));
    CALL_CHECKED(result = set_dir("C:\\qelerror"));
    /* The path is absolute, so the refusal comes from the library's state and not from the
       argument. */
    CHECK(result == 9); /* started */
    CALL_CHECKED(result = set_encoding("UTF-8"));
    CHECK(result == 0);
    CALL_CHECKED(result = set_encoding(NULL));
    CALL_CHECKED(text = result_text(9));
    CHECK(text != NULL && strstr(text, "started") != NULL);

    /* Unloading with a filled business destroys it without any call. */
    CALL_CHECKED(result = bind("left-behind"));
    CALL_CHECKED(result = record("Dll", 1, "kept until unload"));
    CALL_CHECKED(uninit());
    CALL_CHECKED(result = set_dir("relative"));
    /* After uninit the answer is no longer 9: the call gets as far as the path and refuses it with
       1. */
    CHECK(result == 1);
    /* From here on every pointer found above is dangling, so nothing may call the library after
       this line. */
    CHECK(FreeLibrary(library));

    return CheckSummary();
}
