// The configuration exports, this library's own extensions: the log handler, the
// catalogue folder, the callers' encoding, and the text of a result code. Each takes
// effect as its comment in qelerror.h says and returns a result; nothing thrown
// reaches the caller.
#include "qelerror.h"

#include "support/qlog.h"
#include "support/util.h"
#include "catalogue_folder.h"
#include "export_boundary.h"
#include "results.h"
#include "start_count.h"

using qel::AtBoundary;

namespace {

int SetLogHandler_(QelErr_LogHandler handler, void* context) {
    qel::SetHostLogHandler(handler, context);
    return QELERR_OK;
}

int SetCatalogueDir_(const char* path) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        return qel::RunWhileStopped(
            [](const void* argument) { return qel::SetCalledCatalogueDir(static_cast<const char*>(argument)); }, path,
            QELERR_STARTED);
    });
}

int SetCallerEncoding_(const char* name) {
    return AtBoundary(QELERR_NO_MEMORY, [&] { return qel::SetCallerEncodingByName(name); });
}

const char* ResultText_(int code) {
    const qel::ResultInfo* result = qel::FindResult(code);
    return result != nullptr ? result->text : "unknown result code";
}

}  // namespace

extern "C" QELERR_API int QELERR_CALL QelErr_SetLogHandler(QelErr_LogHandler handler, void* context) {
    return SetLogHandler_(handler, context);
}

extern "C" QELERR_API int QELERR_CALL QelErr_SetCatalogueDir(const char* path) { return SetCatalogueDir_(path); }

extern "C" QELERR_API int QELERR_CALL QelErr_SetCallerEncoding(const char* name) { return SetCallerEncoding_(name); }

extern "C" QELERR_API const char* QELERR_CALL QelErr_ResultText(int code) { return ResultText_(code); }

QELERR_API int SetLogHandler(QelErr_LogHandler handler, void* context) { return SetLogHandler_(handler, context); }

QELERR_API int SetCatalogueDir(const char* path) { return SetCatalogueDir_(path); }

QELERR_API int SetCallerEncoding(const char* name) { return SetCallerEncoding_(name); }

QELERR_API const char* ResultText(int code) { return ResultText_(code); }
