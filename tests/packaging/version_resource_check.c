/* Reads the version information of built files as Explorer does (GetFileVersionInfo)
 * and compares it with the project's version, company and copyright.
 * Usage: version_resource_check VERSION COMPANY COPYRIGHT FILE... */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* Each file named on the command line has its version block loaded into one buffer, then its
   numeric fields and its strings are tested. Mismatches go through one reporting function that
   prints and counts, so a single run lists several differences. The count spans all files and
   decides the exit code. */
static int failures = 0;

static void Fail(const char* file, const char* what) {
    printf("%s: %s\n", file, what);
    ++failures;
}

/* The text VALUE of the language-neutral Unicode block, or NULL. */
static const char* Text(void* info, const char* name) {
    char path[128];
    char* value = NULL;
    UINT size = 0;
    /* The block name is hexadecimal: language 0000, then code page 04b0, which is the 1200 that
       Check expects in the translation. */
    snprintf(path, sizeof path, "\\StringFileInfo\\000004b0\\%s", name);
    /* An empty value counts as absent. The returned pointer lies inside `info`, so it holds only
       until the next file is loaded there. */
    if (!VerQueryValueA(info, path, (void**)&value, &size) || size == 0) return NULL;
    return value;
}

static const char* company_name;
static const char* legal_copyright;

static void Check(const char* file, const char* version) {
    unsigned major = 0, minor = 0, patch = 0;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    /* Static, so 64 KiB stay off the stack; each call overwrites it. */
    static char info[65536];
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixed_size = 0;
    WORD* translation = NULL;
    UINT translation_size = 0;
    const char* base = strrchr(file, '/');
    const char* text;
    base = base != NULL ? base + 1 : file;
    if (size == 0 || size > sizeof info || !GetFileVersionInfoA(file, 0, size, info)) {
        Fail(file, "no version information");
        return;
    }
    /* Parts that are not read stay 0. A suffix is ignored here but still counts in the string
       comparisons below. */
    sscanf(version, "%u.%u.%u", &major, &minor, &patch);
    if (!VerQueryValueA(info, "\\", (void**)&fixed, &fixed_size) || fixed_size < sizeof *fixed) {
        Fail(file, "no fixed file information");
        return;
    }
    /* MAKELONG takes the low word first: 2.6.1 gives 0x00020006 and 0x00010000, so the fourth part
       must be 0. */
    if (fixed->dwFileVersionMS != (DWORD)MAKELONG(minor, major) ||
        fixed->dwFileVersionLS != (DWORD)MAKELONG(0, patch))
        Fail(file, "file version differs");
    if (fixed->dwProductVersionMS != (DWORD)MAKELONG(minor, major) ||
        fixed->dwProductVersionLS != (DWORD)MAKELONG(0, patch))
        Fail(file, "product version differs");
    /* The size is in bytes: 4 hold one language and code page pair, and only the first pair is
       examined. */
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &translation_size) ||
        translation_size < 4 || translation[0] != 0 || translation[1] != 1200)
        Fail(file, "no language-neutral Unicode translation");
    text = Text(info, "FileVersion");
    if (text == NULL || strcmp(text, version) != 0) Fail(file, "FileVersion differs");
    text = Text(info, "ProductVersion");
    if (text == NULL || strcmp(text, version) != 0) Fail(file, "ProductVersion differs");
    text = Text(info, "ProductName");
    if (text == NULL || strcmp(text, "qelerror") != 0) Fail(file, "ProductName is not qelerror");
    text = Text(info, "OriginalFilename");
    if (text == NULL || _stricmp(text, base) != 0) Fail(file, "OriginalFilename is not the file's name");
    text = Text(info, "CompanyName");
    if (text == NULL || strcmp(text, company_name) != 0) Fail(file, "CompanyName differs");
    text = Text(info, "LegalCopyright");
    if (text == NULL || strcmp(text, legal_copyright) != 0) Fail(file, "LegalCopyright differs");
    text = Text(info, "FileDescription");
    if (text == NULL || text[0] == '\0') Fail(file, "no FileDescription");
    /* With no failures counted, FileDescription was found above, so this second lookup does not
       pass NULL to printf. */
    if (failures == 0) printf("%s: version %s, %s\n", file, version, Text(info, "FileDescription"));
}

int main(int argc, char** argv) {
    int i;
    if (argc < 5) {
        printf("usage: version_resource_check VERSION COMPANY COPYRIGHT FILE...\n");
        return 2;
    }
    company_name = argv[2];
    legal_copyright = argv[3];
    for (i = 4; i < argc; ++i) Check(argv[i], argv[1]);
    return failures == 0 ? 0 : 1;
}
