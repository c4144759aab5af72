/* A C caller built for Microsoft's ABI (clang --target=i686-pc-windows-msvc, linked
 * with lld-link against qelerror.lib, no C run time): every undecorated export by the
 * names and conventions the installed header gives it. */
#include <stddef.h>

#include "qelerror.h"
#include "freestanding.h"

/* Runs the C API in three groups called from start(): catalogue lookups, error tracking, then
   configuration, with checks after the calls. The layout assertions come first because caller and
   library share these records by address, so a shifted field would be misread without any link
   error. Steps build on the state left by earlier ones, such as the bound business and its
   recorded errors, so their order matters. Tracking runs after Catalogue has released the library,
   which also shows that recording needs no started catalogue. */
_Static_assert(sizeof(_COMERRENTRY_) == 336, "entry size");
/* Eight bytes precede the entries, and the other 3360 are ten entries of 336: 8 + 10 * 336 = 3368. */
_Static_assert(sizeof(_COMERRSTACK_) == 3368, "record size");
_Static_assert(offsetof(_COMERRSTACK_, entries) == 8, "entries offset");
_Static_assert(offsetof(_COMERRENTRY_, com_name) == 32, "com_name offset");
_Static_assert(offsetof(_COMERRENTRY_, timestamp) == 64, "timestamp offset");
_Static_assert(offsetof(_COMERRENTRY_, error_code) == 72, "error_code offset");
_Static_assert(offsetof(_COMERRENTRY_, error_msg) == 76, "error_msg offset");

static _COMERRSTACK_ stack;
/* Static rather than local: a frame larger than a page makes the compiler call a stack probe
   helper that normally comes with the C run time, which is not linked here. */
static char text[8192];
static char list[4096];
static char id[64];

/* With no description files loaded, "system" must still give a text for code 2, with an empty
   suggestion. What is not found comes back as an empty string, not null, and so does the same code
   2 once the library is released, hence the release near the end. */
static void Catalogue(void) {
    int started = -1;
    const char* message = NULL;
    const char* suggestion = NULL;
    const char* found = NULL;
    int size = 0;
    int count = 0;
    CALL(started = QelErr_Init());
    CHECK(started == 0);  /* no description files beside the caller */
    CALL(found = QelErr_GetErrorMessage("system", 2));
    CHECK(Length(found) > 0);
    CALL(found = QelErr_GetErrorSuggestion("system", 2));
    CHECK(Same(found, ""));
    CALL(found = QelErr_GetErrorMessageEx("en-us", "system", 2));
    CHECK(Length(found) > 0);
    CALL(found = QelErr_GetErrorSuggestionEx("en-us", "system", 2));
    CHECK(Same(found, ""));
    CALL(found = QelErr_GetErrorMessage("nowhere", 1));
    CHECK(Same(found, ""));
    CALL(count = QelErr_GetErrorInfo("en-us", "system", 2, &message, &suggestion));
    CHECK(count == 1 && message != NULL && Length(message) > 0);
    CALL(found = QelErr_GetDefaultLanguage());
    CHECK(Length(found) > 0);
    CALL(found = QelErr_GetChineseDescOfLang("en-us"));
    CHECK(Same(found, "\xd3\xa2\xd3\xef\xa3\xa8\xc3\xc0\xb9\xfa\xa3\xa9"));
    /* Without a buffer the call reports the needed size through size. That is checked against list
       before the second call receives both. */
    size = 0;
    CALL(count = QelErr_GetLanguageList(NULL, &size));
    CHECK(size > 0 && size < (int)sizeof list);
    CALL(count = QelErr_GetLanguageList(list, &size));
    CHECK(count >= 1 && Contains(list, "en-us"));
    /* The argument carries the capacity in, and it still holds the size for the language list, so
       it is set again. */
    size = (int)sizeof list;
    CALL(count = QelErr_GetModuleList("en-us", list, &size));
    CHECK(count == 1 && Same(list, "system|System Error Code"));
    CALL(QelErr_Uninit());
    CALL(found = QelErr_GetErrorMessage("system", 2));
    CHECK(Same(found, ""));
}

/* Follows one business from binding to removal. Each read checks what the previous write left, so
   a step moved or dropped changes the counts expected further down. */
static void Tracking(void) {
    int result = -100;
    int len = 0;
    const char* bound = NULL;
    CALL(result = QelErr_CreateBusinessID(id));
    CHECK(result == QELERR_OK && Length(id) == 32);
    /* A record's identifier field keeps 31 bytes: a shorter identifier round-trips. */
    Copy(id, "MSVC-C-CALLER");
    CALL(result = QelErr_SetBusinessID(id));
    CHECK(result == QELERR_OK);
    CALL(bound = QelErr_GetBusinessID());
    CHECK(Same(bound, id));
    CALL(result = QelErr_SetComponentError("Disk", 12, "value %d of %s", 5, "five"));
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_SetComponentError("Net", -3, "down"));
    CHECK(result == QELERR_OK);
    /* Binding the thread again to a business it already entered must keep the two errors, which
       the reads below still expect. */
    CALL(result = QelErr_SetAsynBusinessID(id));
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_GetComponentErrorXml(NULL, 0, &len));
    CHECK(result == QELERR_OK && len > 1 && len < (int)sizeof text);
    CALL(result = QelErr_GetComponentErrorXml(text, len, &len));
    CHECK(result == QELERR_OK && Contains(text, "ComName=\"Net\" ErrCode=\"-3\"") && Contains(text, ">value 5 of five</ErrInfo>"));
    CHECK(Contains(text, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"));
    CALL(result = QelErr_GetComponentErrorStack(&stack));
    /* Entries run from newest to oldest: "Net", recorded second, is entry 0, and "Disk" with code
       12 is entry 1. */
    CHECK(result == QELERR_OK && stack.count == 2 && Same(stack.entries[0].com_name, "Net") &&
          stack.entries[1].error_code == 12 && Same(stack.entries[1].error_msg, "value 5 of five") &&
          Same(stack.entries[0].business_id, id) && stack.entries[0].timestamp > 0);
    /* Writing the stack back replaces the recorded errors instead of adding to them: the count
       read next is 2, not 4. */
    CALL(result = QelErr_SetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_GetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK && stack.count == 2 && Same(stack.entries[1].com_name, "Disk"));
    /* Builds a document for the bound business in place, each piece starting at the end of the one
       before. Its empty error list must replace the two errors, so the next count is 0. */
    Copy(text, "<Message><Business ID=\"");
    Copy(text + Length(text), id);
    Copy(text + Length(text), "\" Result=\"FAILURE\"/><ErrorList/></Message>");
    CALL(result = QelErr_SetComponentErrorXml(text));
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_GetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK && stack.count == 0);
    CALL(result = QelErr_ResetComponentError());
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_RemoveComponentError());
    CHECK(result == QELERR_OK);
    CALL(bound = QelErr_GetBusinessID());
    CHECK(Same(bound, ""));
    /* Removal also unbound the thread, so recording is refused, while the clear after it still
       succeeds. */
    CALL(result = QelErr_SetComponentError("Disk", 1, "x"));
    CHECK(result == QELERR_NO_BUSINESS_ID);
    CALL(result = QelErr_ClearComponentError());
    CHECK(result == QELERR_OK);
}

/* The configuration calls: a handler in the header's convention gets each record's
 * level, module, format and the prefix's values from the va_list. */
static int handled = 0;
static int handled_line = 0;

/* Counts a record only if every part matches, so a wrong convention or a shifted argument shows up
   as a missing count in Configuration. The values must be taken in the order of the format's
   prefix: file, line, function. */
static void QELERR_CALL Handler(void* context, int level, const char* module, const char* format, va_list values) {
    const char* file = va_arg(values, const char*);
    int line = va_arg(values, int);
    const char* function = va_arg(values, const char*);
    if (context == &handled && level == 4 && Same(module, "qelerror") &&
        Same(format, "<%s(%d) - %s> The input parameter @mod_name is null.") && Contains(file, "qelerror") &&
        Same(function, "QelErr_GetErrorMessage")) {
        ++handled;
        handled_line = line;
    }
}

/* Provokes the same record twice by passing a null module name, first with the handler installed
   and then without it. The count must stay at 1 the second time. */
static void Configuration(void) {
    int result = -100;
    const char* found = NULL;
    CALL(result = QelErr_SetLogHandler(&Handler, &handled));
    CHECK(result == QELERR_OK);
    CALL(found = QelErr_GetErrorMessage(NULL, 1));
    CHECK(handled == 1 && handled_line > 0);
    CALL(result = QelErr_SetLogHandler(NULL, NULL));
    CALL(found = QelErr_GetErrorMessage(NULL, 1));
    CHECK(result == QELERR_OK && handled == 1);
    CALL(found = QelErr_ResultText(QELERR_NO_BUSINESS_ID));
    CHECK(Same(found, "the calling thread is bound to no business"));
    CALL(result = QelErr_SetCatalogueDir("relative"));
    CHECK(result == QELERR_INVALID_ARGUMENT);
    CALL(result = QelErr_SetCatalogueDir(NULL));
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_SetCallerEncoding("EUC-JP"));
    CHECK(result == QELERR_UNSUPPORTED);
    CALL(result = QelErr_SetCallerEncoding("UTF-8"));
    CHECK(result == QELERR_OK);
    /* Tracking left the thread unbound, so a business is needed before anything can be recorded. */
    CALL(result = QelErr_SetBusinessID("MSVC-C-CONFIG"));
    CALL(result = QelErr_SetComponentError("\xe4\xb8\xad", 1, "x"));
    CALL(result = QelErr_GetComponentErrorStack(&stack));
    /* Under UTF-8 the three bytes given as the component name must come back unchanged. */
    CHECK(result == QELERR_OK && Same(stack.entries[0].com_name, "\xe4\xb8\xad"));
    CALL(result = QelErr_SetCallerEncoding(NULL));
    CALL(result = QelErr_ClearComponentError());
}

/* The program's entry point, as no C run time is there to call a main. */
void start(void) {
    Catalogue();
    Tracking();
    Configuration();
    Finish();
}
