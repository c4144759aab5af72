/* The catalogue folder as Windows names it.
 *
 *   catalogue_dir_host forms   QELERROR_CATALOGUE_DIR in the forms a host's settings
 *                              give it (a trailing space as "set X=... && app" leaves,
 *                              a trailing backslash, the "\\?\" form, "." and "..")
 *                              all name the folder "cat" beside the host, which holds
 *                              one description file: each start loads it;
 *   catalogue_dir_host own     without the setting, the folder "qelerror" beside the
 *                              host (run_long_path.cmake lays it out in a folder whose
 *                              path is longer than MAX_PATH): the start loads its file. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "qelerror.h"
#include "support/check.h"

static wchar_t folder[4096]; /* the host's folder */

static int WriteFileW(const wchar_t* path, const char* text) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(file);
    return ok && written == strlen(text);
}

/* One start: the number of files it loaded and whether the file's text answers. */
static int StartLoads(void) {
    int loaded = QelErr_Init();
    int answers = strcmp(QelErr_GetErrorMessageEx("en-us", "one", 1), "One") == 0;
    QelErr_Uninit();
    return loaded == 1 && answers;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    DWORD n = GetModuleFileNameW(NULL, folder, 4096);
    wchar_t* cut = wcsrchr(folder, L'\\');
    if (n == 0 || n >= 4096 || cut == NULL) return 2;
    *cut = L'\0';
    if (strcmp(mode, "forms") == 0) {
        wchar_t cat[4200], file[4300];
        swprintf(cat, 4200, L"%ls\\cat", folder);
        swprintf(file, 4300, L"%ls\\one.en-us.xml", cat);
        CreateDirectoryW(cat, NULL);
        CHECK(WriteFileW(file, "<QelError><Item Code=\"1\" Description=\"One\"/></QelError>\n"));
        static const wchar_t* const kForms[] = {
            L"%ls\\cat",       L"%ls\\cat ",      L"%ls\\cat\\",    L"%ls\\cat\\\\", L"\\\\?\\%ls\\cat\\",
            L"\\\\?\\%ls\\cat", L"%ls\\cat\\.",    L"%ls\\.\\cat",   L"%ls\\cat\\..\\cat", L"%ls/cat/",
        };
        for (size_t i = 0; i < sizeof kForms / sizeof kForms[0]; ++i) {
            wchar_t value[4300];
            swprintf(value, 4300, kForms[i], folder);
            SetEnvironmentVariableW(L"QELERROR_CATALOGUE_DIR", value);
            int loads = StartLoads();
            CHECK(loads);
            if (!loads) fprintf(stderr, "the form \"%ls\" loads nothing\n", kForms[i]);
        }
    } else if (strcmp(mode, "own") == 0) {
        SetEnvironmentVariableW(L"QELERROR_CATALOGUE_DIR", NULL);
        CHECK(wcslen(folder) >= MAX_PATH);
        CHECK(StartLoads());
    } else {
        fprintf(stderr, "usage: catalogue_dir_host forms|own\n");
        return 2;
    }
    return CheckSummary();
}
