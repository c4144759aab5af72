// Every record the library's interface defines, as a host's qlog_write receives it:
// level, module, format, file, line, function and each value, one row per record.
// The expected line is not written down: it is found in the named source file, as the
// span of the record call whose arguments hold the format, so that code may move
// within a file while each record must still come from a call of its own. Links the
// library's objects, so that the rows can reach the loader and the notifications
// directly; the records still go through the logging library, as in any host.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qelerror.h"
#include "qelerror/catalogue_image.h"
#include "qelerror/qelerrmgr.h"
#include "support/fixtures.h"
#include "support/library_events.h"
#include "support/log_capture.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/target.h"
#include "support/linked_library.h"

// ---- Failed allocations, for the records only a lack of memory writes ----------------

namespace {
// The allocation that fails when the count reaches 0; armed only around one call, on
// the test's thread (the tests' logging library, which allocates too, takes what
// fails as any caller would: the record is lost and the next run tries again).
std::atomic<long> allocations_until_failure{0};
std::atomic<bool> failure_injected{false};
// Through a pointer the compiler cannot see through, which would otherwise warn that
// memory from operator new reaches free (it is malloc's, below).
void (*volatile free_memory)(void*) = &std::free;
}  // namespace

// Every form of operator new and delete, over these two (support/replaced_new.h).
void* TestAllocate(size_t size) noexcept {
    if (allocations_until_failure.load() > 0 && --allocations_until_failure == 0) {
        failure_injected = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}
void TestRelease(void* p) noexcept { free_memory(p); }

#include "support/replaced_new.h"

namespace {

// ---- Record calls in a source file ---------------------------------------------------

// One call that writes a record: QLOG, QLOG_ROUTINE, QLOG_IN_NOTIFICATION, or a macro
// whose body holds one. `literals` are its string literals (adjacent ones joined), a
// macro's own included; `routine` tells a call that writes a routine event.
struct CallSite {
    // A call can span several lines, and compilers differ in which of them __LINE__ gives inside a
    // macro. Keeping the first and the last lets a record's line match anywhere in the span.
    int first_line;
    int last_line;
    std::vector<std::string> literals;
    bool routine = false;
};

// For a string, text is the decoded content without its quotes, so it can be compared directly
// with a format as the library passes it at run time.
struct Token {
    enum Kind { kIdentifier, kString, kPunctuation } kind;
    std::string text;
    int line;
    int directive;  // index of the preprocessor line it is on, -1 for none
};

// The tokens of C++ source, comments and character literals left out, escapes of
// string literals decoded (enough for the library's own formats).
std::vector<Token> Tokenize(const std::string& source) {
    std::vector<Token> tokens;
    int line = 1;
    int directive = -1;
    int directives = 0;
    bool line_start = true;
    for (size_t i = 0; i < source.size();) {
        char c = source[i];
        if (c == '\n') {
            // A backslash just before the newline continues the directive, so all the lines of a
            // long macro body carry one directive index. Without it the body's second line would
            // look like ordinary code.
            bool continued = i > 0 && source[i - 1] == '\\';
            if (!continued) directive = -1;
            ++line;
            ++i;
            line_start = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // A # counts as the start of a directive only as the first character of a line other than
        // white space. A # inside a macro body keeps the index of the directive it stands in.
        if (c == '#' && line_start) directive = directives++;
        line_start = false;
        if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n') ++i;
        } else if (source.compare(i, 2, "/*") == 0) {
            size_t end = source.find("*/", i + 2);
            // A comment without an end runs to the end of the source. The newlines inside it are
            // still counted, because later tokens need true line numbers.
            end = end == std::string::npos ? source.size() : end + 2;
            for (; i < end; ++i) line += source[i] == '\n';
        } else if (c == '"' || c == '\'') {
            std::string text;
            // Reads up to the same kind of quote that opened the literal, so an apostrophe inside
            // a string does not end it. An escaped quote is taken together with its backslash
            // below and does not end it either.
            for (++i; i < source.size() && source[i] != c; ++i) {
                if (source[i] != '\\') {
                    text += source[i];
                    continue;
                }
                char escaped = source[++i];
                // n, t and r become their control characters; another escaped character stands for
                // itself, which covers the escaped quote and the escaped backslash.
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
            }
            ++i;
            // Character literals are read but dropped, so a parenthesis in single quotes cannot
            // upset the matching of parentheses in RecordCallSites.
            if (c == '"') tokens.push_back({Token::kString, text, line, directive});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i;
            while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_')) ++i;
            tokens.push_back({Token::kIdentifier, source.substr(start, i - start), line, directive});
        } else {
            // Everything else becomes a token of one character, digits included: 10 gives "1" and
            // "0". The search for calls looks at names, strings and parentheses, so numbers need
            // no token of their own.
            tokens.push_back({Token::kPunctuation, std::string(1, c), line, directive});
            ++i;
        }
    }
    return tokens;
}

// The string literals of tokens[begin, end), adjacent ones joined.
std::vector<std::string> Literals(const std::vector<Token>& tokens, size_t begin, size_t end) {
    std::vector<std::string> literals;
    // True while the previous token was a string. In "a" "b", x, "c" the first two join to "ab" as
    // the compiler would join them, and the comma breaks the run, so "c" starts a new literal.
    bool joining = false;
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind != Token::kString) {
            joining = false;
            continue;
        }
        if (joining) {
            literals.back() += tokens[i].text;
        } else {
            literals.push_back(tokens[i].text);
        }
        joining = true;
    }
    return literals;
}

// Works in two passes over the tokens: the first collects the macros that write records, the
// second finds the uses of those macros and of the three basic ones. A file that cannot be opened
// reads as empty and gives no sites, which the tests that need one report as a missing call.
std::vector<CallSite> RecordCallSites(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Token> tokens = Tokenize(text.str());

    // Macros whose body writes a record: their literals count at each use.
    std::map<std::string, std::vector<std::string>> record_macros = {
        {"QLOG", {}}, {"QLOG_ROUTINE", {}}, {"QLOG_IN_NOTIFICATION", {}}};
    // Starts with the one basic macro that marks routine events; the first pass adds the macros
    // whose bodies use it.
    std::set<std::string> routine_macros = {"QLOG_ROUTINE"};
    for (size_t i = 0; i + 3 < tokens.size(); ++i) {
        if (tokens[i].text != "#" || tokens[i + 1].text != "define" || tokens[i].directive < 0) continue;
        // Moves end to the first token that is not on this directive, so tokens from i up to end
        // are the whole definition.
        size_t end = i;
        while (end < tokens.size() && tokens[end].directive == tokens[i].directive) ++end;
        bool writes = false;
        bool routine = false;
        // Begins after the macro's name, so the definition of QLOG itself is not taken for a macro
        // that writes through QLOG.
        for (size_t j = i + 3; j < end; ++j) {
            writes |= tokens[j].text == "QLOG" || tokens[j].text == "QLOG_ROUTINE" ||
                      tokens[j].text == "QLOG_IN_NOTIFICATION";
            routine |= tokens[j].text == "QLOG_ROUTINE";
        }
        // Asks for a parenthesis after the name, since the second pass accepts a use only when an
        // argument list follows.
        if (writes && tokens[i + 3].text == "(") {
            record_macros[tokens[i + 2].text] = Literals(tokens, i + 3, end);
            if (routine) routine_macros.insert(tokens[i + 2].text);
        }
    }

    std::vector<CallSite> sites;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        auto macro = record_macros.find(tokens[i].text);
        // Tokens on a preprocessor line are passed over, so a call inside a macro's definition is
        // not a site of its own; it counts where the macro is used.
        if (tokens[i].kind != Token::kIdentifier || tokens[i].directive >= 0 || macro == record_macros.end() ||
            tokens[i + 1].text != "(") {
            continue;
        }
        // Counts nesting to find the parenthesis that closes the call. For QLOG(3, f(x)) the depth
        // goes 1, 2, 1, 0, and close stops at the last one.
        int depth = 0;
        size_t close = i + 1;
        for (; close < tokens.size(); ++close) {
            if (tokens[close].text == "(") ++depth;
            if (tokens[close].text == ")" && --depth == 0) break;
        }
        // If the closing parenthesis is missing, close is the end of the tokens and the site
        // covers its first line alone. The literals start at i + 2, past the macro's name and its
        // opening parenthesis.
        CallSite site{tokens[i].line, close < tokens.size() ? tokens[close].line : tokens[i].line,
                      Literals(tokens, i + 2, close), routine_macros.count(tokens[i].text) != 0};
        // A format may stand in the macro's body and not at its use, so the body's literals are
        // searched along with the arguments.
        site.literals.insert(site.literals.end(), macro->second.begin(), macro->second.end());
        sites.push_back(site);
    }
    return sites;
}

// The record calls of `file` (a path in the tree) whose literals hold `message`.
std::vector<CallSite> SitesOf(const std::string& file, const std::string& message) {
    std::vector<CallSite> found;
    for (const CallSite& site : RecordCallSites(std::string(QELERROR_SOURCE_ROOT) + "/" + file)) {
        for (const std::string& literal : site.literals) {
            // Compares the whole literal, not a part of it. The rows give their message without
            // the prefix of file, line and function, so the source must hold exactly that text as
            // one joined literal.
            if (literal == message) found.push_back(site);
        }
    }
    return found;
}

// ---- The rows --------------------------------------------------------------------

const char kAnyInteger[] = "<any integer>";
// The identifier that the rows enter before they use it. It is also written out inside the
// document of DocumentNoMemory and the expected text of StackGiven, so a change here must be made
// there too.
const char kBusiness[] = "RECORDS";
// The rows name this one through QelErr_SetAsynBusinessID alone and do not enter it, which is how
// they reach the "business id is invalid" records. DocumentUnknownBusiness repeats it as text.
const char kStranger[] = "NOT-ENTERED";

// One expected record and the way to cause it. A row has either provoke or unprovokable set and
// the other null; the tests look at provoke to decide whether the record can be checked at run
// time.
struct Row {
    // Becomes the last part of the test's name, so it must be unique and made of characters that
    // GoogleTest accepts there. The list of routine records refers to it as well.
    const char* name;
    int level;
    const char* file;
    // The function name as the record carries it, which can differ from the export called:
    // QelErr_CreateBusinessID writes as "CreateBusinessID", and the thread notifications write as
    // "DllMain".
    const char* function;
    const char* message;  // the format after the "<%s(%d) - %s> " prefix
    // Makes the library write the record; returns the values the record must carry.
    std::function<std::vector<std::string>()> provoke;
    // Why no test can make the library write it (then only the source is checked).
    const char* unprovokable;
};

// GoogleTest finds this by the type of its argument and prints the row's name; without it a
// failure would show the bytes of the structure.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string Path(const CatalogueDir& dir, const std::string& name) { return dir.path() + target::kPathSeparator + name; }

// Runs `work` with every thread-local slot of the process taken, the library's own
// included (its process attach run again finds none), then gives them back and lets
// the library take one again.
void WithoutSlots(const std::function<void()>& work) {
    std::vector<uint32_t> taken;
    // Stops when the platform has no slot left; the limit of 100000 ends the loop on a platform
    // that would go on giving them.
    for (uint32_t slot; taken.size() < 100000 && (slot = qel::platform::SlotAlloc()) != qel::platform::kNoSlot;) {
        taken.push_back(slot);
    }
    // The attach asks for a slot while none is free, so it writes the record of the failed request
    // and leaves the library without a slot while work runs.
    qel::OnProcessAttach();
    work();
    // The slots go back before the second attach, which would otherwise fail like the first and
    // leave the library without one for the tests that follow.
    for (uint32_t slot : taken) qel::platform::SlotFree(slot);
    qel::OnProcessAttach();
}

std::vector<std::string> None() { return {}; }

// The records of the run that wrote the one sought, when a row had to search for it.
std::vector<LogRecord> found_by_search;

// Runs `setup` and then `call` with the n-th allocation of the call failing, for
// n = 1, 2, ..., until one run writes the record `message` of `function` (its records
// are kept for the row) or a run meets no failure.
void UntilRecorded(const char* function, const char* message, const std::function<void()>& setup,
                   const std::function<void()>& call) {
    // A captured record keeps its format with the prefix, so the message is completed with it
    // before the comparison.
    const std::string format = std::string("<%s(%d) - %s> ") + message;
    for (long n = 1; n < 100000; ++n) {
        // Runs before the counter is armed, so n counts the allocations of call alone. The records
        // that setup writes are thrown away next, so they cannot be mistaken for the one sought.
        setup();
        TakeLogRecords();
        failure_injected = false;
        allocations_until_failure = n;
        call();
        // Disarmed before anything else runs: reading the records and clearing the state allocate
        // or release memory themselves and must not meet the planned failure.
        allocations_until_failure = 0;
        std::vector<LogRecord> records = TakeLogRecords();
        // Clears the business state, so that each try starts from the same point and setup can
        // build it again.
        QelErr_ClearComponentError();
        for (const LogRecord& record : records) {
            if (record.function == function && record.format == format) {
                // The records have already been taken from the logging library, so without this
                // copy Provoke would find none.
                found_by_search = records;
                return;
            }
        }
        // No allocation failed, so n is past the last one the call makes. The search ends with
        // nothing kept, and the row then fails in Provoke for want of a match.
        if (!failure_injected) return;
    }
}

// Zeroing first leaves the component name and the message empty and the numbers 0, so a row sets
// just the fields it tests. The identifier's field has 32 bytes, so business may be at most 31
// characters long.
_COMERRSTACK_ OneEntryStack(const char* business) {
    _COMERRSTACK_ stack;
    std::memset(&stack, 0, sizeof stack);
    stack.count = 1;
    std::strcpy(stack.entries[0].business_id, business);
    return stack;
}

const char kCatalogue[] = "src/qelerror/qelerror.cpp";
const char kLoader[] = "src/qelerror/description_loader.cpp";
const char kStart[] = "src/qelerror/catalogue_start.cpp";
const char kImageChecks[] = "src/qelerror/image_checks.cpp";
const char kLifecycle[] = "src/qelerror/library_lifecycle.cpp";
const char kTracker[] = "src/qelerror/qelcomerrmgr.cpp";
const char kTrackingExports[] = "src/qelerror/tracking_exports.cpp";

const char kNoBlockFailure[] =
    "only a failed thread-block allocation (calloc, LocalAlloc) writes it, which no test can cause";

std::vector<Row> Rows() {
    const char* null_text = nullptr;
    return {
        // Start and release.
        {"Start", 3, kCatalogue, "QelErr_Init", "The qelerror module initialization.",
         [] { QelErr_Init(); QelErr_Uninit(); return None(); }, nullptr},
        {"Release", 3, kCatalogue, "QelErr_Uninit", "The qelerror module release.",
         [] { QelErr_Uninit(); return None(); }, nullptr},
        // Null arguments of the lookups.
        {"MessageNullModule", 4, kCatalogue, "QelErr_GetErrorMessage", "The input parameter @mod_name is null.",
         [=] { QelErr_GetErrorMessage(null_text, 1); return None(); }, nullptr},
        {"SuggestionNullModule", 4, kCatalogue, "QelErr_GetErrorSuggestion", "The input parameter @mod_name is null.",
         [=] { QelErr_GetErrorSuggestion(null_text, 1); return None(); }, nullptr},
        {"MessageExNullLanguage", 4, kCatalogue, "QelErr_GetErrorMessageEx", "The input parameter @lang is null.",
         [=] { QelErr_GetErrorMessageEx(null_text, null_text, 1); return None(); }, nullptr},
        {"MessageExNullModule", 4, kCatalogue, "QelErr_GetErrorMessageEx", "The input parameter @mod_name is null.",
         [=] { QelErr_GetErrorMessageEx("en-us", null_text, 1); return None(); }, nullptr},
        {"SuggestionExNullLanguage", 4, kCatalogue, "QelErr_GetErrorSuggestionEx", "The input parameter @lang is null.",
         [=] { QelErr_GetErrorSuggestionEx(null_text, "m", 1); return None(); }, nullptr},
        {"SuggestionExNullModule", 4, kCatalogue, "QelErr_GetErrorSuggestionEx",
         "The input parameter @mod_name is null.",
         [=] { QelErr_GetErrorSuggestionEx("en-us", null_text, 1); return None(); }, nullptr},
        {"InfoNullLanguage", 4, kCatalogue, "QelErr_GetErrorInfo", "The input parameter @lang is null.",
         [=] { QelErr_GetErrorInfo(null_text, null_text, 1, nullptr, nullptr); return None(); }, nullptr},
        {"InfoNullModule", 4, kCatalogue, "QelErr_GetErrorInfo", "The input parameter @mod_name is null.",
         [=] { QelErr_GetErrorInfo("en-us", null_text, 1, nullptr, nullptr); return None(); }, nullptr},
        {"InfoNullMessage", 4, kCatalogue, "QelErr_GetErrorInfo", "The input parameter @msg is null.",
         [=] { QelErr_GetErrorInfo("en-us", "m", 1, nullptr, nullptr); return None(); }, nullptr},
        {"InfoNullSuggestion", 4, kCatalogue, "QelErr_GetErrorInfo", "The input parameter @sug is null.",
         [=] {
             const char* msg = nullptr;
             QelErr_GetErrorInfo("en-us", "m", 1, &msg, nullptr);
             return None();
         }, nullptr},
        // The lists.
        {"LanguageListNullLength", 5, kCatalogue, "QelErr_GetLanguageList", "The output parameter @buff_len is null.",
         [] { QelErr_GetLanguageList(nullptr, nullptr); return None(); }, nullptr},
        {"LanguageListBadLength", 5, kCatalogue, "QelErr_GetLanguageList",
         "The input parameter @buff_len=%d is less than zero.",
         [] {
             char buff[8];
             int len = -3;
             QelErr_GetLanguageList(buff, &len);
             return std::vector<std::string>{"-3"};
         }, nullptr},
        {"ModuleListNull", 5, kCatalogue, "QelErr_GetModuleList", "The input parameter @lang or @buff_len is null.",
         [=] { QelErr_GetModuleList(null_text, nullptr, nullptr); return None(); }, nullptr},
        {"ModuleListBadLength", 5, kCatalogue, "QelErr_GetModuleList",
         "The input parameter @buff_len=%d is less than zero.",
         [] {
             char buff[8];
             int len = 0;
             QelErr_GetModuleList("en-us", buff, &len);
             return std::vector<std::string>{"0"};
         }, nullptr},
        // The loader.
        {"EmptyFileName", 1, kLoader, "CQelError::LoadModErrInfo", "Input the file name is empty.",
         [] { qel::CQelError().LoadModErrInfo(""); return None(); }, nullptr},
        {"FileNameNotCorrect", 1, kLoader, "CQelError::LoadModErrInfo", "The file name \"%s\" is not correct.",
         [] { qel::CQelError().LoadModErrInfo("nodots"); return std::vector<std::string>{"nodots"}; }, nullptr},
        {"ModuleThereAlready", 1, kLoader, "CQelError::LoadModErrInfo",
         "This module(name:%s, language:%s) has been there.",
         [] {
             CatalogueDir dir;
             dir.WriteModule("twice.en-us.xml", "T", "<Item Code=\"1\" Description=\"one\"/>");
             qel::CQelError catalogue;
             catalogue.LoadModErrInfo(Path(dir, "twice.en-us.xml"));
             TakeLogRecords();
             catalogue.LoadModErrInfo(Path(dir, "twice.en-us.xml"));
             return std::vector<std::string>{"twice", "en-us"};
         }, nullptr},
        {"NotWellFormed", 3, kLoader, "CQelError::LoadModErrInfo", "Loading the XML file \"%s\" is failed.",
         [] {
             CatalogueDir dir;
             dir.Write("broken.en-us.xml", "<QelError><Item Code=\"1\"\n");
             qel::CQelError().LoadModErrInfo(Path(dir, "broken.en-us.xml"));
             return std::vector<std::string>{Path(dir, "broken.en-us.xml")};
         }, nullptr},
        {"NoRoot", 3, kLoader, "CQelError::LoadModErrInfo", "Could not find \"QelError\".",
         [] {
             CatalogueDir dir;
             dir.Write("other.en-us.xml", "<Other/>\n");
             qel::CQelError().LoadModErrInfo(Path(dir, "other.en-us.xml"));
             return None();
         }, nullptr},
        {"NoItem", 5, kLoader, "CQelError::LoadModErrInfo", "Could not find the \"Item\" of module.",
         [] {
             CatalogueDir dir;
             dir.WriteModule("empty.en-us.xml", "E", "");
             qel::CQelError().LoadModErrInfo(Path(dir, "empty.en-us.xml"));
             return None();
         }, nullptr},
        {"ItemWithoutCode", 5, kLoader, "CQelError::LoadModErrInfo",
         "Could not find the Code (or Description) of Item.",
         [] {
             CatalogueDir dir;
             dir.WriteModule("nocode.en-us.xml", "N", "<Item Description=\"d\"/>");
             qel::CQelError().LoadModErrInfo(Path(dir, "nocode.en-us.xml"));
             return None();
         }, nullptr},
        {"DamagedImageChunk", 3, kImageChecks, "CatalogueImage::CheckChunk",
         "The catalogue image \"%s\" has a damaged part: %s.",
         [] {
             // A start's image whose slots are damaged, then a start from it and a lookup.
             CatalogueDir dir;
             dir.WriteModule("net.en-us.xml", "N", "<Item Code=\"1\" Description=\"one\"/>");
             QelErr_Init();
             const qel::CatalogueImage& image = qel::CQelError::Instance().Frozen().image();
             std::vector<char> bytes(image.data(), image.data() + image.size());
             QelErr_Uninit();
             qel::image::Header header;
             std::memcpy(&header, bytes.data(), sizeof header);
             bytes[header.slots.offset] ^= 1;
             const std::string path = Path(dir, qel::kImageFileName);
             std::string why;
             qel::platform::WriteFileAtomically(path, bytes.data(), bytes.size(), why);
             QelErr_Init();
             QelErr_GetErrorMessageEx("en-us", "net", 1);
             QelErr_Uninit();
             return std::vector<std::string>{
                 qel::platform::PathForRecords(path),
                 "its codes there answer as missing until \"qelerr compile --dir " +
                     qel::platform::PathForRecords(dir.path()) + "\" makes it again"};
         }, nullptr},
        {"ImageNotUsed", 3, kStart, "CQelError::Initialize", "The catalogue image \"%s\" is not used: %s.",
         [] {
             // A start's image, then its file changed: the next start names the file and
             // the command that makes the image again.
             CatalogueDir dir;
             dir.WriteModule("net.en-us.xml", "N", "<Item Code=\"1\" Description=\"one\"/>");
             QelErr_Init();
             const qel::CatalogueImage& image = qel::CQelError::Instance().Frozen().image();
             const std::string path = Path(dir, qel::kImageFileName);
             std::string why;
             qel::platform::WriteFileAtomically(path, image.data(), image.size(), why);
             QelErr_Uninit();
             dir.WriteModule("net.en-us.xml", "N", "<Item Code=\"1\" Description=\"one more\"/>");
             QelErr_Init();
             QelErr_Uninit();
             return std::vector<std::string>{
                 qel::platform::PathForRecords(path),
                 "the description file \"net.en-us.xml\" changed since it was made; make it again with "
                 "\"qelerr compile --dir " + qel::platform::PathForRecords(dir.path()) + "\""};
         }, nullptr},
        {"StartNotBuilt", 3, kStart, "CQelError::Initialize",
         "Out of memory: the catalogue of %d description files could not be built.",
         [] {
             // Out of memory while the start lays out what the lookups read.
             CatalogueDir dir;
             dir.WriteModule("a.en-us.xml", "A", "<Item Code=\"1\" Description=\"one\"/>");
             dir.WriteModule("b.en-us.xml", "B", "<Item Code=\"1\" Description=\"one\"/>");
             UntilRecorded("CQelError::Initialize",
                           "Out of memory: the catalogue of %d description files could not be built.",
                           [] { QelErr_Uninit(); }, [] { QelErr_Init(); });
             QelErr_Uninit();
             return std::vector<std::string>{"2"};
         }, nullptr},
        {"NoExecutablePath", 3, kStart, "CQelError::Initialize", "Get filename of module failed.", nullptr,
         "only a failed query of the executable's path writes it, which no test can cause"},
        {"RelativeCatalogueFolder", 3, kStart, "CQelError::Initialize",
         "The catalogue folder \"%s\" of QELERROR_CATALOGUE_DIR is not an absolute path: no description file is "
         "read.",
         [] {
             target::SetEnvironment("QELERROR_CATALOGUE_DIR", "qelerror");
             QelErr_Init();
             QelErr_Uninit();
             target::SetEnvironment("QELERROR_CATALOGUE_DIR", nullptr);
             return std::vector<std::string>{"qelerror"};
         }, nullptr},
        // Thread-local slot and thread blocks.
        {"NoSlotAtLoad", 4, kLifecycle, "DllMain", "failed to TlsAlloc, errcode: %d.",
         [] { WithoutSlots([] {}); return std::vector<std::string>{kAnyInteger}; }, nullptr},
        {"NoBlockAtThreadStart", 4, kLifecycle, "DllMain", "failed to LocalAlloc, errcode: %d.", nullptr,
         kNoBlockFailure},
        {"NoSlotAtThreadStart", 4, kLifecycle, "DllMain", "failed to TlsSetValue, errcode: %d.",
         [] {
             WithoutSlots([] {
                 TakeLogRecords();
                 qel::OnThreadAttach();
             });
             return std::vector<std::string>{kAnyInteger};
         }, nullptr},
        {"NothingAtThreadEnd", 4, kLifecycle, "DllMain", "the lpvData is null.",
         [] { qel::OnThreadDetach(nullptr); return None(); }, nullptr},
        {"NoBlockOnFirstUse", 4, kLifecycle, "GetTlsData", "failed to LocalAlloc, errcode: %d.", nullptr,
         kNoBlockFailure},
        {"NoSlotOnFirstUse", 4, kLifecycle, "GetTlsData", "failed to TlsSetValue, errcode: %d.",
         [] {
             WithoutSlots([] {
                 TakeLogRecords();
                 QelErr_GetBusinessID();
             });
             return std::vector<std::string>{kAnyInteger};
         }, nullptr},
        // Business identifiers.
        {"CreateNullBuffer", 5, kTrackingExports, "CreateBusinessID", "the param (biz_id) is null.",
         [] { QelErr_CreateBusinessID(nullptr); return None(); }, nullptr},
        {"NoGuid", 5, kTrackingExports, "CreateBusinessID", "create business id failed.", nullptr,
         "only the platform's failure to make a GUID writes it, which no test can cause"},
        // Recording.
        {"RecordNullName", 5, kTrackingExports, "SetComponentError", "the param (com_name) is null, bizid:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentError(nullptr, 1, "x");
             return std::vector<std::string>{kBusiness};
         }, nullptr},
        {"RecordNullNameDecorated", 5, kTrackingExports, "SetComponentError", "the param (com_name) is null, bizid:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             SetComponentError(nullptr, 1, "x");
             return std::vector<std::string>{kBusiness};
         }, nullptr},
        {"Recorded", 3, kTracker, "CQelComErr::SetComponentError",
         "set error message of component, biz_id:%s, com_name:%s, error_code:%d, error_info:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentError("Disk", -12, "value %d", 5);
             return std::vector<std::string>{kBusiness, "Disk", "-12", "value 5"};
         }, nullptr},
        {"RecordUnknownBusiness", 4, kTracker, "CQelComErr::SetComponentError", "the business id is invalid.",
         [] {
             QelErr_SetAsynBusinessID(kStranger);
             QelErr_SetComponentError("Disk", 1, "x");
             return None();
         }, nullptr},
        {"InsertFailed", 5, kTracker, "CQelComErr::SetComponentError",
         "insert component error xml failed, errcode:%d.",
         [] {
             UntilRecorded(
                 "CQelComErr::SetComponentError", "insert component error xml failed, errcode:%d.",
                 [] {
                     QelErr_SetBusinessID(kBusiness);
                     QelErr_SetComponentError("Disk", 1, "first");
                 },
                 // Another component's entry takes a block of its own (the component's
                 // next ones go into it).
                 [] { QelErr_SetComponentError("Net", 2, "second"); });
             return std::vector<std::string>{"2"};
         }, nullptr},
        {"OldestErrorsDropped", 4, kTracker, "CQelComErr::SetComponentError",
         "the oldest errors of the business were dropped to keep its report within 4 MiB, biz_id:%s, dropped:%d.",
         [] {
             // Three errors of 1.5 MiB names: the third leaves room for one other.
             QelErr_SetBusinessID(kBusiness);
             for (char c : {'a', 'b'}) QelErr_SetComponentError(std::string(1500000, c).c_str(), 1, "x");
             TakeLogRecords();
             QelErr_SetComponentError(std::string(1500000, 'c').c_str(), 1, "x");
             return std::vector<std::string>{kBusiness, "1"};
         }, nullptr},
        {"MakeFailed", 5, kTracker, "CQelComErr::SetComponentError", "make component error xml failed.",
         [] {
             UntilRecorded("CQelComErr::SetComponentError", "make component error xml failed.",
                           [] { QelErr_SetBusinessID(kBusiness); },
                           [] { QelErr_SetComponentError("Disk", 1, "first"); });
             return None();
         }, nullptr},
        // Documents.
        {"DocumentNull", 5, kTrackingExports, "SetComponentErrorXml", "the param (error_msg) is null, bizid:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentErrorXml(nullptr);
             return std::vector<std::string>{kBusiness};
         }, nullptr},
        {"DocumentGiven", 3, kTracker, "CQelComErr::SetComponentErrorXml",
         "set error message of component, biz_id:%s, error_msg:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentErrorXml("not xml");
             return std::vector<std::string>{kBusiness, "not xml"};
         }, nullptr},
        {"DocumentNotXml", 5, kTracker, "CQelComErr::SetComponentErrorXml", "the param (error_msg) is error.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentErrorXml("not xml");
             return None();
         }, nullptr},
        {"DocumentOfAnotherShape", 5, kTracker, "CQelComErr::SetComponentErrorXml", "the param (error_msg) is error.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentErrorXml("<Message/>");
             return None();
         }, nullptr},
        {"DocumentOfAnotherBusiness", 5, kTracker, "CQelComErr::ParseComErr",
         "the bizid does not match, local bizid:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentErrorXml("<Message><Business ID=\"OTHER\" Result=\"SUCCESS\"/></Message>");
             return std::vector<std::string>{kBusiness};
         }, nullptr},
        {"DocumentUnknownBusiness", 4, kTracker, "CQelComErr::SetComponentErrorXml", "the business id is invalid.",
         [] {
             QelErr_SetAsynBusinessID(kStranger);
             QelErr_SetComponentErrorXml("<Message><Business ID=\"NOT-ENTERED\" Result=\"SUCCESS\"/></Message>");
             return None();
         }, nullptr},
        {"DocumentNoMemory", 5, kTracker, "CQelComErr::SetComponentErrorXml", "not enough memory.",
         [] {
             UntilRecorded("CQelComErr::SetComponentErrorXml", "not enough memory.",
                           [] { QelErr_SetBusinessID(kBusiness); },
                           [] {
                               QelErr_SetComponentErrorXml(
                                   "<Message><Business ID=\"RECORDS\" Result=\"FAILURE\"/><ErrorList/></Message>");
                           });
             return None();
         }, nullptr},
        // Error stacks.
        {"StackGiven", 3, kTracker, "CQelComErr::SetComponentErrorStack", "the error stack is: %s",
         [] {
             QelErr_SetBusinessID(kBusiness);
             _COMERRSTACK_ stack = OneEntryStack(kBusiness);
             std::strcpy(stack.entries[0].com_name, "Disk");
             stack.entries[0].timestamp = 5;
             stack.entries[0].error_code = -7;
             std::strcpy(stack.entries[0].error_msg, "full");
             QelErr_SetComponentErrorStack(&stack);
             return std::vector<std::string>{
                 "\n\tbusiness_id:RECORDS, com_name:Disk, timestamp:5, error_code:-7, error_msg:full."};
         }, nullptr},
        {"StackOfAnotherBusiness", 5, kTracker, "CQelComErr::SetComponentErrorStack",
         "the bizid does not match, local bizid:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             _COMERRSTACK_ stack = OneEntryStack("OTHER");
             QelErr_SetComponentErrorStack(&stack);
             return std::vector<std::string>{kBusiness};
         }, nullptr},
        {"StackUnknownBusiness", 4, kTracker, "CQelComErr::SetComponentErrorStack", "the business id is invalid.",
         [] {
             QelErr_SetAsynBusinessID(kStranger);
             _COMERRSTACK_ stack = OneEntryStack(kStranger);
             QelErr_SetComponentErrorStack(&stack);
             return None();
         }, nullptr},
        {"StackNoMemory", 5, kTracker, "CQelComErr::SetComponentErrorStack", "not enough memory.",
         [] {
             static _COMERRSTACK_ stack = OneEntryStack(kBusiness);
             UntilRecorded("CQelComErr::SetComponentErrorStack", "not enough memory.",
                           [] { QelErr_SetBusinessID(kBusiness); }, [] { QelErr_SetComponentErrorStack(&stack); });
             return None();
         }, nullptr},
        {"StackReadUnknownBusiness", 4, kTracker, "CQelComErr::GetComponentErrorStack", "the business id is invalid.",
         [] {
             QelErr_SetAsynBusinessID(kStranger);
             _COMERRSTACK_ stack;
             QelErr_GetComponentErrorStack(&stack);
             return None();
         }, nullptr},
        // The report text.
        {"ReportNullLength", 5, kTrackingExports, "GetComponentErrorXml", "the param (len) is null, bizid:%s.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_GetComponentErrorXml(nullptr, 0, nullptr);
             return std::vector<std::string>{kBusiness};
         }, nullptr},
        {"ReportBufferSmall", 5, kTrackingExports, "GetComponentErrorXml",
         "the buffer small, bizid:%s, buff:%08x, buff_len:%d, len:%d.",
         [] {
             QelErr_SetBusinessID(kBusiness);
             QelErr_SetComponentError("Disk", 1, "full");
             char buff[4];
             int len = 0;
             QelErr_GetComponentErrorXml(buff, sizeof buff, &len);
             unsigned address = static_cast<unsigned>(reinterpret_cast<uintptr_t>(buff));
             return std::vector<std::string>{kBusiness, std::to_string(address), "4", std::to_string(len)};
         }, nullptr},
        {"ReportUnknownBusiness", 4, kTracker, "CQelComErr::GetComponentErrorXml", "the business id is invalid.",
         [] {
             QelErr_SetAsynBusinessID(kStranger);
             int len = 0;
             QelErr_GetComponentErrorXml(nullptr, 0, &len);
             return None();
         }, nullptr},
    };
}

// ---- The tests -------------------------------------------------------------------

class Records : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        test::AttachLinkedLibrary();
    }
    // Drops records left by earlier work, so a test counts just its own.
    void SetUp() override { TakeLogRecords(); }
    void TearDown() override {
        // The business state would otherwise outlast the test and change which record the next row
        // gets.
        QelErr_ClearComponentError();
        TakeLogRecords();
    }
};

// The record of `row` among those its provocation wrote, with the values expected.
bool Provoke(const Row& row, LogRecord& found, std::vector<std::string>& values) {
    // Emptied first, because a row that does not search leaves it alone and would otherwise
    // inherit the records of an earlier row.
    found_by_search.clear();
    values = row.provoke();
    // Brings together the records a search has already taken and those still waiting in the
    // logging library, so both kinds of row are matched in one way.
    std::vector<LogRecord> records = found_by_search;
    for (LogRecord& record : TakeLogRecords()) records.push_back(record);
    int matching = 0;
    for (const LogRecord& record : records) {
        // Function and format are both compared, because several functions share a message, such
        // as the one for an invalid business id.
        if (record.function == row.function && record.format == std::string("<%s(%d) - %s> ") + row.message) {
            found = record;
            ++matching;
        }
    }
    // Exactly one match is asked for: none means the record was not written, two mean that one
    // call wrote it twice.
    EXPECT_EQ(1, matching) << "records of " << row.function << " with \"" << row.message << "\"";
    return matching == 1;
}

TEST_P(Records, AsTheHostReceivesThem) {
    const Row& row = GetParam();
    // The source is checked before anything runs, so a row that cannot be provoked still proves
    // that its format stands in a record call.
    std::vector<CallSite> sites = SitesOf(row.file, row.message);
    ASSERT_FALSE(sites.empty()) << "no record call in " << row.file << " has the format \"" << row.message << "\"";
    if (row.provoke == nullptr) GTEST_SKIP() << row.unprovokable << " (its format is at a record call)";

    LogRecord record;
    std::vector<std::string> values;
    ASSERT_TRUE(Provoke(row, record, values));
    EXPECT_EQ(row.level, record.level);
    EXPECT_EQ("qelerror", record.module);
    // A path in the tree; sanitizer builds keep the absolute one.
    const std::string file = record.file;
    // Accepts the path itself or one that ends in a slash and the path. The size is compared first
    // because the start position is an unsigned subtraction that would wrap for a shorter name.
    // For "/b/" before a path of 25 characters it is 28 - 25 - 1 = 2, the slash.
    EXPECT_TRUE(file == row.file || (file.size() > std::strlen(row.file) &&
                                     file.compare(file.size() - std::strlen(row.file) - 1, std::string::npos,
                                                  std::string("/") + row.file) == 0))
        << file;
    bool at_a_site = false;
    // The same format may stand at several calls, so the line has to lie within one of their
    // spans, the first and last lines included.
    for (const CallSite& site : sites) at_a_site |= site.first_line <= record.line && record.line <= site.last_line;
    EXPECT_TRUE(at_a_site) << "line " << record.line << " is no record call with this format in " << row.file;
    // Stops the test when the counts differ, because the loop below indexes both lists with one
    // number.
    ASSERT_EQ(values.size(), record.values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == kAnyInteger) {
            EXPECT_FALSE(record.values[i].empty());
            // Allows digits and a minus sign, so a negative code passes while text or an unknown
            // conversion does not.
            EXPECT_EQ(record.values[i].find_first_not_of("-0123456789"), std::string::npos) << record.values[i];
        } else {
            EXPECT_EQ(values[i], record.values[i]) << "value " << i;
        }
    }
}

// Makes one test per row and names it after the row, so a failure or a filter on the command line
// speaks of "Start" and not of an index.
INSTANTIATE_TEST_SUITE_P(EveryRecord, Records, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The built-in writer leaves routine events out by default: which records are routine
// is said at their calls, and these are all of them (a start, a release, an error
// recorded, a document or a stack set, a buffer too small in the two-call protocol).
TEST(RecordKinds, TheRoutineEventsAreTheseRecords) {
    const std::set<std::string> routine = {"Start",        "Release",    "Recorded", "DocumentGiven",
                                           "StackGiven",   "ReportBufferSmall"};
    for (const Row& row : Rows()) {
        for (const CallSite& site : SitesOf(row.file, row.message)) {
            // Compares both ways: a listed record must come from a routine call, and a record that
            // is not listed must not. This holds for each call in the file with that format, and
            // for rows that cannot be provoked too.
            EXPECT_EQ(routine.count(row.name) != 0, site.routine)
                << row.name << ": the call at " << row.file << ":" << site.first_line;
        }
    }
}

// The start's and the release's records, written through the built-in writer whose
// first record reads its settings (a log file's name, which takes memory): out of
// memory, nothing is thrown out of the export, and the export still does its work.
TEST_F(Records, NothingThrownOutOfTheStartAndReleaseRecords) {
    const std::string log = target::ExecutableDir() + target::kPathSeparator + "record-table-writer.log";
    // Set before the writer is put in place, because it reads its settings with the first record
    // it writes.
    target::SetEnvironment("QELERROR_LOG", "all");
    target::SetEnvironment("QELERROR_LOG_FILE", log.c_str());
    // Keeps the function in use, so that the later tests get their capturing logger back at the
    // end.
    qel::platform::LogFunction bound = qel::LogSink();
    qel::OverrideLogSink(&qel::WriteLogToStderr);
    // The plus sign turns each lambda into a plain function pointer, which gives the two list
    // elements one type. The start is tried with each of its allocations failing before the
    // release is.
    for (void (*call)() : {+[] { QelErr_Init(); }, +[] { QelErr_Uninit(); }}) {
        for (long n = 1; n < 100000; ++n) {
            failure_injected = false;
            allocations_until_failure = n;
            bool thrown = false;
            try {
                call();
            } catch (...) {
                thrown = true;
            }
            // Disarmed before the check, whose failure message would allocate.
            allocations_until_failure = 0;
            EXPECT_FALSE(thrown) << "after allocation " << n << " failed";
            // Ends the search after an exception, which has been reported, or when the call ran
            // through without reaching the n-th allocation.
            if (thrown || !failure_injected) break;
        }
    }
    QelErr_Uninit();
    qel::OverrideLogSink(bound);
    std::remove(log.c_str());
}

// A host's logger that starts and releases the library from a record the start writes
// (on the starting thread, which holds the start's lock): the calls only count, the
// start finishes, and the count still says when the release frees the catalogue.
int CallingBackLogger(int, const char*, const char* format, ...) {
    // The calls made below can write records of their own, which come back to this function; the
    // flag stops them from starting another round.
    static bool inside = false;
    if (!inside && std::strstr(format, "Loading the XML file") != nullptr) {
        inside = true;
        // The start and the release are paired, so the count of starts is the same before and
        // after this record.
        QelErr_Init();
        QelErr_GetErrorMessageEx("en-us", "good", 1);
        QelErr_Uninit();
        inside = false;
    }
    return 0;
}

TEST_F(Records, ALoggerThatCallsBackIntoAStartDoesNotStopIt) {
    CatalogueDir dir;
    dir.WriteModule("good.en-us.xml", "G", "<Item Code=\"1\" Description=\"good\"/>");
    // The broken file is what triggers the logger, since its failed load writes the message the
    // logger waits for.
    dir.Write("broken.en-us.xml", "<QelError><Item");
    qel::platform::LogFunction bound = qel::LogSink();
    qel::OverrideLogSink(&CallingBackLogger);
    // One module was loaded: the good file counts and the broken one does not.
    EXPECT_EQ(1, QelErr_Init());
    EXPECT_STREQ("good", QelErr_GetErrorMessageEx("en-us", "good", 1));
    // A single release must be enough. If the logger's calls had left the count too high, the
    // lookup after this line would still find "good".
    QelErr_Uninit();
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "good", 1));
    qel::OverrideLogSink(bound);
}

// A call site writes the records of one function only: a helper shared by several,
// whose line every record would carry, shows here.
TEST_F(Records, EachFunctionWritesFromItsOwnCalls) {
    // Maps a file and line to the names of the functions whose records came from there; a set, so
    // that one function writing twice from a line counts once.
    std::map<std::pair<std::string, int>, std::set<std::string>> functions_at;
    for (const Row& row : Rows()) {
        if (row.provoke == nullptr) continue;
        TakeLogRecords();
        LogRecord record;
        std::vector<std::string> values;
        // A row without its one record adds nothing here; Provoke has already reported it as a
        // failure.
        if (Provoke(row, record, values)) functions_at[{record.file, record.line}].insert(record.function);
        // The rows run inside one test here, without the clearing that TearDown does between
        // tests, so the state is cleared by hand.
        QelErr_ClearComponentError();
    }
    for (const auto& site : functions_at) {
        EXPECT_EQ(1u, site.second.size()) << site.first.first << ":" << site.first.second << " writes for "
                                          << ::testing::PrintToString(site.second);
    }
}

}  // namespace
