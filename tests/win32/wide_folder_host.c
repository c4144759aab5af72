/* A host whose executable lies in a folder the ANSI code page cannot name
 * ("应用程序" under code page 1252), with its catalogue beside it
 * (run_in_wide_folder.cmake lays it out). The library finds and opens the description
 * files all the same, while what callers see stays in the ANSI code page: module names
 * as callers spell them, and paths in records with "?" for what the code page lacks.
 * A file whose own name the code page cannot hold could never be asked for: it is
 * refused by its name. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "qelerror.h"
#include "qlog_capture.h"
#include "support/check.h"

/* The module of "café.en-us.xml" as a caller of code page 1252 names it. */
static const char kCafe[] = "caf\xE9";

/* Whether the module list of "en-us" holds `name` (entries "name|description"). */
static int ListsModule(const char* list, int size, const char* name) {
    size_t length = strlen(name);
    for (const char* entry = list; entry < list + size; entry += strlen(entry) + 1) {
        if (strncmp(entry, name, length) == 0 && entry[length] == '|') return 1;
    }
    return 0;
}

static int ListsQuestionMark(const char* list, int size) {
    for (const char* entry = list; entry < list + size; entry += strlen(entry) + 1) {
        const char* bar = strchr(entry, '|');
        if (bar != NULL && memchr(entry, '?', (size_t)(bar - entry)) != NULL) return 1;
    }
    return 0;
}

int main(void) {
    if (GetACP() != 1252) {
        printf("[  SKIPPED ] the ANSI code page is %u, not 1252: the folder name would fit in it\n", GetACP());
        return 0;
    }
    qlog_capture_take(NULL, 0);

    /* net.en-us.xml and café.en-us.xml; 网络.en-us.xml and bad.xml are refused. */
    CHECK(QelErr_Init() == 2);
    CHECK(strcmp(QelErr_GetErrorMessageEx("en-us", "net", 7), "Seven") == 0);
    CHECK(strcmp(QelErr_GetErrorMessageEx("en-us", kCafe, 8), "Eight") == 0);

    char list[4096];
    int size = (int)sizeof list;
    int modules = QelErr_GetModuleList("en-us", list, &size);
    CHECK(modules == 3); /* net, café and system */
    CHECK(ListsModule(list, size, "net") && ListsModule(list, size, kCafe) && ListsModule(list, size, "system"));
    CHECK(!ListsQuestionMark(list, size));

    /* Both refusals name their file as the host reads its ANSI texts. */
    QlogCaptured records[32];
    int n = qlog_capture_take(records, 32);
    int bad_name = 0, foreign_name = 0;
    for (int i = 0; i < n; ++i) {
        if (strcmp(records[i].format, "<%s(%d) - %s> The file name \"%s\" is not correct.") != 0) continue;
        CHECK(records[i].level == 1 && strcmp(records[i].function, "CQelError::LoadModErrInfo") == 0);
        if (strstr(records[i].text, "\\????\\qelerror\\bad.xml\"") != NULL) ++bad_name;
        if (strstr(records[i].text, "\\????\\qelerror\\??.en-us.xml\"") != NULL) ++foreign_name;
    }
    CHECK(bad_name == 1 && foreign_name == 1);

    QelErr_Uninit();

    /* The same folder named by the host's setting. */
    wchar_t folder[MAX_PATH + 16];
    DWORD length = GetModuleFileNameW(NULL, folder, MAX_PATH);
    wchar_t* cut = length > 0 && length < MAX_PATH ? wcsrchr(folder, L'\\') : NULL;
    CHECK(cut != NULL);
    if (cut != NULL) {
        wcscpy(cut, L"\\qelerror");
        CHECK(SetEnvironmentVariableW(L"QELERROR_CATALOGUE_DIR", folder));
        CHECK(QelErr_Init() == 2);
        CHECK(strcmp(QelErr_GetErrorMessageEx("en-us", kCafe, 8), "Eight") == 0);
        QelErr_Uninit();
    }
    return CheckSummary();
}
