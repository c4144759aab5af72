// A C++ caller built for Microsoft's ABI: the C++ exports by the names Microsoft's
// compiler gives them (the std::string forms are hidden from it), and the C API too.
#include <stddef.h>

#include "qelerror.h"
#include "freestanding.h"

// Runs the C++ exports from start(), tracking first and then configuration, with a few C calls in
// between. Tracking binds one business, records two errors and passes them through the XML and
// stack forms before removing them. Configuration then checks the log handler, the result texts
// and the accepted and refused settings. The catalogue is never started here, so all of this has
// to work without QelErr_Init.
static_assert(sizeof(_COMERRENTRY_) == 336, "entry size");
static_assert(sizeof(_COMERRSTACK_) == 3368, "record size");
static_assert(offsetof(_COMERRENTRY_, error_msg) == 76, "error_msg offset");

namespace {

_COMERRSTACK_ stack;
char text[8192];
char id[64];

// The steps share one business and the static buffers, so each check relies on the calls before
// it.
void Tracking() {
    int result = -100;
    int len = 0;
    const char* bound = nullptr;
    CALL(result = CreateBusinessID(id));
    CHECK(result == QELERR_OK && Length(id) == 32);
    // A record's identifier field keeps 31 bytes: a shorter identifier round-trips.
    Copy(id, "MSVC-CPP-CALLER");
    CALL(result = SetBusinessID(id, true));
    CHECK(result == QELERR_OK);
    CALL(bound = GetBusinessID());
    CHECK(Same(bound, id));
    CALL(result = SetComponentError("Disk", 7, "%s %d", "full", 90));
    CHECK(result == QELERR_OK);
    // The argument holds a percent sign of its own: it must be stored as the text 100%s and not be
    // formatted a second time.
    CALL(result = SetComponentError("Net", 8, "%s", "100%s"));
    CHECK(result == QELERR_OK);
    // Binding again with false must leave both errors in place, as the reads below count on them.
    CALL(result = SetBusinessID(id, false));
    CHECK(result == QELERR_OK);
    CALL(result = GetComponentErrorXml(nullptr, 0, &len));
    CHECK(result == QELERR_OK && len > 1 && len < static_cast<int>(sizeof text));
    // One byte less than the reported length must be refused, and len must still be usable for the
    // call after it, which passes exactly that length and succeeds.
    CALL(result = GetComponentErrorXml(text, len - 1, &len));
    CHECK(result == QELERR_BUFFER_TOO_SMALL);
    CALL(result = GetComponentErrorXml(text, len, &len));
    CHECK(result == QELERR_OK && Contains(text, ">full 90</ErrInfo>") && Contains(text, ">100%s</ErrInfo>"));
    CALL(result = GetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK && stack.count == 2 && Same(stack.entries[0].com_name, "Net") && stack.entries[1].error_code == 7);
    CALL(result = SetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK);
    CALL(result = GetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK && stack.count == 2 && Same(stack.entries[1].error_msg, "full 90"));
    Copy(text, "<Message><Business ID=\"");
    Copy(text + Length(text), id);
    Copy(text + Length(text), "\" Result=\"SUCCESS\"/></Message>");
    // A document with a success result and no error list is accepted too. The count of 0 is read
    // only after the reset below, so it covers both calls.
    CALL(result = SetComponentErrorXml(text));
    CHECK(result == QELERR_OK);
    CALL(result = ResetComponentError());
    CHECK(result == QELERR_OK);
    CALL(result = GetComponentErrorStack(&stack));
    CHECK(result == QELERR_OK && stack.count == 0);
    CALL(result = RemoveComponentError());
    CHECK(result == QELERR_OK);
    CALL(bound = GetBusinessID());
    CHECK(Same(bound, ""));
    // Clearing succeeds with no business bound. The C calls below bind one again and repeat the
    // clear with it.
    CALL(result = ClearComponentError());
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_SetBusinessID(id));
    CHECK(result == QELERR_OK);
    CALL(result = QelErr_ClearComponentError());
    CHECK(result == QELERR_OK);
}

int handled = 0;

// The file and line are not compared, but they must still be taken from the list, in order, to
// reach the function name behind them.
void QELERR_CALL Handler(void* context, int level, const char*, const char* format, va_list values) {
    va_arg(values, const char*);
    va_arg(values, int);
    const char* function = va_arg(values, const char*);
    if (context == &handled && level == 4 && Same(function, "QelErr_GetErrorSuggestion") &&
        Contains(format, "@mod_name")) {
        ++handled;
    }
}

// The configuration calls by their C++ names.
void Configuration() {
    int result = -100;
    const char* found = nullptr;
    CALL(result = SetLogHandler(&Handler, &handled));
    CHECK(result == QELERR_OK);
    CALL(found = QelErr_GetErrorSuggestion(nullptr, 1));
    CHECK(handled == 1);
    CALL(result = SetLogHandler(nullptr, nullptr));
    CALL(found = QelErr_GetErrorSuggestion(nullptr, 1));
    CHECK(result == QELERR_OK && handled == 1);
    CALL(found = ResultText(QELERR_OK));
    CHECK(Same(found, "success"));
    // A drive letter without a root still depends on that drive's current directory, so it counts
    // as relative and is refused.
    CALL(result = SetCatalogueDir("C:relative"));
    CHECK(result == QELERR_INVALID_ARGUMENT);
    CALL(result = SetCallerEncoding("gbk"));
    CHECK(result == QELERR_OK);
    CALL(result = SetCallerEncoding(nullptr));
    CHECK(result == QELERR_OK);
}

}  // namespace

// C linkage keeps the name unmangled, so the linker can find it as the entry point.
extern "C" void start() {
    Tracking();
    Configuration();
    Finish();
}
