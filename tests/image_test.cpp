// The compiled catalogue image: a start from a matching image answers exactly as a
// start from the description files (every code of every module in every language, the
// fallback, misses, both lists), a start from a stale or damaged one reads the files as
// if it were not there, and no image, however made, is read outside its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "qelerror/catalogue_image.h"
#include "qelerror/image_writer.h"
#include "qelerror/qelerrmgr.h"
#include "support/fixtures.h"
#include "support/image_walk.h"
#include "support/log_capture.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/target.h"

namespace {

// A description file written by name bytes as they are (a name past ASCII included),
// through the same narrow file calls the library lists and opens them with.
void WriteFile(const CatalogueDir& dir, const std::string& name, const std::string& content) {
    std::string path = dir.path() + target::kPathSeparator + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

std::string ItemLine(uint32_t code, const std::string& message, const char* suggestion) {
    std::string line = "<Item Code=\"" + std::to_string(code) + "\" Description=\"" + message + "\"";
    if (suggestion != nullptr) line += std::string(" Suggestion=\"") + suggestion + "\"";
    return line + "/>\n";
}

std::string Module(const std::string& description, const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError" +
           (description.empty() ? std::string() : " Description=\"" + description + "\"") + ">\n" + items +
           "</QelError>\n";
}

uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The answers of the started library to every question the test asks, one line each.
struct Transcript {
    std::vector<std::string> lines;
    std::vector<const char*> texts;  // every text pointer answered, in order
};

std::string Show(const char* text) { return text == nullptr ? "(null)" : "[" + std::string(text) + "]"; }

Transcript Ask(const std::set<std::string>& modules, const std::set<uint32_t>& codes) {
    Transcript t;
    int size = 0;
    int count = QelErr_GetLanguageList(nullptr, &size);
    std::vector<char> list(static_cast<size_t>(size) + 1);
    QelErr_GetLanguageList(list.data(), &size);
    std::vector<std::string> languages;
    for (const char* p = list.data(); p < list.data() + size; p += std::strlen(p) + 1) languages.push_back(p);
    t.lines.push_back("languages " + std::to_string(count));
    for (const std::string& language : languages) {
        int bytes = 0;
        int n = QelErr_GetModuleList(language.c_str(), nullptr, &bytes);
        std::vector<char> entries(static_cast<size_t>(bytes) + 1);
        QelErr_GetModuleList(language.c_str(), entries.data(), &bytes);
        t.lines.push_back(language + " modules " + std::to_string(n) + " " + std::string(entries.data(), bytes));
    }
    languages.push_back("EN-US");  // no such language
    for (const std::string& module : modules) {
        for (uint32_t code : codes) {
            const char* message = QelErr_GetErrorMessage(module.c_str(), code);
            const char* suggestion = QelErr_GetErrorSuggestion(module.c_str(), code);
            t.texts.push_back(message);
            t.texts.push_back(suggestion);
            std::string line = module + " " + std::to_string(code) + " " + Show(message) + Show(suggestion);
            for (const std::string& language : languages) {
                const char* msg = nullptr;
                const char* sug = nullptr;
                int found = QelErr_GetErrorInfo(language.c_str(), module.c_str(), code, &msg, &sug);
                const char* ex = QelErr_GetErrorMessageEx(language.c_str(), module.c_str(), code);
                if (found != 0) {
                    t.texts.push_back(msg);
                    t.texts.push_back(sug);
                }
                line += " " + language + ":" + std::to_string(found) + Show(msg) + Show(sug) + Show(ex);
            }
            t.lines.push_back(line);
        }
    }
    return t;
}

// Writes the image of the running start into its folder: an image made for its one
// default language, as no tool writes one.
void CompileRunningStart(const CatalogueDir& dir) {
    const qel::CatalogueImage& image = qel::CQelError::Instance().Frozen().image();
    ASSERT_TRUE(image.IsOpen());
    std::string why;
    ASSERT_TRUE(qel::platform::WriteFileAtomically(dir.path() + target::kPathSeparator + qel::kImageFileName,
                                                   image.data(), image.size(), why))
        << why;
}

// Writes the folder's image as `qelerr compile` does: made for every default language.
void CompileImage(const CatalogueDir& dir) {
    qel::CQelError compiler;
    std::string racy;
    compiler.InitializeForImage(dir.path(), racy);
    ASSERT_EQ("", racy);
    const qel::CatalogueImage& image = compiler.Frozen().image();
    ASSERT_TRUE(image.IsOpen());
    ASSERT_TRUE(image.ForEveryLanguage());
    std::string why;
    ASSERT_TRUE(qel::platform::WriteFileAtomically(dir.path() + target::kPathSeparator + qel::kImageFileName,
                                                   image.data(), image.size(), why))
        << why;
}

struct Generated {
    const char* name;
    void (*write)(const CatalogueDir& dir, std::set<std::string>& modules, std::set<uint32_t>& codes);
};
void PrintTo(const Generated& g, std::ostream* out) { *out << g.name; }

void Dense(const CatalogueDir& dir, std::set<std::string>& modules, std::set<uint32_t>& codes) {
    for (const char* language : {"en-us", "zh-cn"}) {
        std::string items;
        for (uint32_t code = 100; code < 400; ++code) {
            items += ItemLine(code, std::string(language) + " message " + std::to_string(code),
                              code % 3 == 0 ? nullptr : "try again");
            codes.insert(code);
        }
        WriteFile(dir, std::string("net.") + language + ".xml", Module("Network", items));
    }
    modules.insert("net");
}

void Sparse(const CatalogueDir& dir, std::set<std::string>& modules, std::set<uint32_t>& codes) {
    uint32_t state = 2463534242u;
    std::string items = ItemLine(0, "zero", nullptr) + ItemLine(4294967295u, "all ones", "none");
    codes.insert(0);
    codes.insert(4294967295u);
    for (int i = 0; i < 600; ++i) {
        uint32_t code = NextRandom(state);
        items += ItemLine(code, "code " + std::to_string(code), i % 2 == 0 ? "hint" : nullptr);
        codes.insert(code);
    }
    WriteFile(dir, "store.en-us.xml", Module("Storage", items));
    modules.insert("store");
}

// Several languages, each default language lacking a module or some codes, or holding
// every code, or only codes no lower language holds; a code held twice in one file (the
// first item wins) and in several languages (the default language, then the lowest
// code); a module name past ASCII, empty texts, no suggestions; a file that stands in for
// the built-in module in one language, and files of the "unknown" language, which a
// system of neither Chinese nor English gives the built-in module too.
void Mixed(const CatalogueDir& dir, std::set<std::string>& modules, std::set<uint32_t>& codes) {
    WriteFile(dir, "app.en-us.xml",
              Module("App", ItemLine(1, "first", "s1") + ItemLine(1, "second", "s2") + ItemLine(2, "", nullptr) +
                                ItemLine(3, "only default", "")));
    WriteFile(dir, "app.aa-aa.xml", Module("", ItemLine(1, "aa one", nullptr) + ItemLine(4, "aa four", "aa")));
    WriteFile(dir, "app.zz-zz.xml", Module("Zed", ItemLine(4, "zz four", nullptr) + ItemLine(5, "zz five", "z")));
    std::string every;
    for (uint32_t code = 1; code <= 6; ++code) every += ItemLine(code, "tw " + std::to_string(code), nullptr);
    WriteFile(dir, "app.zh-tw.xml", Module("App tw", every));
    WriteFile(dir, "app.zh-cn.xml", Module("App cn", ItemLine(3, "cn three", "cn")));
    WriteFile(dir, "app.en-gb.xml", Module("App gb", ItemLine(6, "gb six", nullptr)));
    WriteFile(dir, "app.unknown.xml", Module("App ?", ItemLine(1, "unknown one", nullptr) + ItemLine(7, "unknown seven", "u")));
    // Not in most default languages at all.
    WriteFile(dir, "only.zz-zz.xml", Module("Only", ItemLine(7, "zz seven", nullptr)));
    WriteFile(dir, "only.aa-aa.xml", Module("Only", ItemLine(7, "aa seven", "aa") + ItemLine(8, "aa eight", nullptr)));
    WriteFile(dir, "only.zh-hk.xml", Module("Only hk", ItemLine(8, "hk eight", nullptr) + ItemLine(9, "hk nine", nullptr)));
    WriteFile(dir, "caf\xe9.aa-aa.xml", Module("Caf\xc3\xa9", ItemLine(9, "\xc3\xa9t\xc3\xa9", "\xe6\x96\x87")));
    WriteFile(dir, "system.win.aa-aa.xml", Module("Own system", ItemLine(2, "own two", nullptr)));
    for (const char* module : {"app", "only", "caf\xe9", "system", "missing"}) modules.insert(module);
    for (uint32_t code = 0; code <= 12; ++code) codes.insert(code);
}

// Description files that stand in for the built-in module in the "unknown" language and
// in one the built-in module always has.
void OwnSystem(const CatalogueDir& dir, std::set<std::string>& modules, std::set<uint32_t>& codes) {
    WriteFile(dir, "system.win.unknown.xml", Module("Own unknown", ItemLine(2, "unknown two", nullptr)));
    WriteFile(dir, "system.win.en-us.xml", Module("Own en", ItemLine(3, "en three", "x")));
    WriteFile(dir, "net.unknown.xml", Module("Net", ItemLine(1, "net one", nullptr)));
    for (const char* module : {"net", "system"}) modules.insert(module);
    for (uint32_t code = 0; code <= 5; ++code) codes.insert(code);
}

class ImageAnswers : public ::testing::TestWithParam<Generated> {};

// A system language, the default language it gives, by the platform's identifiers.
struct SystemLanguage {
    uint16_t id;
    const char* default_language;
};

// Every language of the language table, Chinese and English ones the table lacks, and
// languages of neither (for which the built-in module has a row of its own).
const SystemLanguage kSystemLanguages[] = {
    {0x0C09, "en-au"}, {0x1009, "en-ca"}, {0x0809, "en-gb"}, {0x1809, "en-ie"}, {0x0409, "en-us"},
    {0x0804, "zh-cn"}, {0x0C04, "zh-hk"}, {0x1404, "zh-mo"}, {0x1004, "zh-sg"}, {0x0404, "zh-tw"},
    {0x1C09, "en-us"}, {0x0004, "zh-cn"}, {0x0411, "unknown"}, {0x0407, "unknown"},
};

// An image compiled once answers a start under every default language exactly as that
// start from the files does: both lists, every code with and without a language, the
// fallbacks, the misses, the built-in module.
TEST_P(ImageAnswers, AStartFromTheImageAnswersAsTheFilesDoUnderEveryDefaultLanguage) {
    CatalogueDir dir;
    std::set<std::string> modules;
    std::set<uint32_t> codes;
    GetParam().write(dir, modules, codes);
    // Misses around every code, and what the built-in module holds.
    std::set<uint32_t> asked = codes;
    for (uint32_t code : codes) {
        asked.insert(code + 1);
        asked.insert(code - 1);
    }
    for (uint32_t code = 0; code < 40; ++code) asked.insert(code);
    modules.insert("system");
    ASSERT_NO_FATAL_FAILURE(CompileImage(dir));

    qel::CQelError& catalogue = qel::CQelError::Instance();
    // The process's own system language and image use again, however the test ends.
    struct Restore {
        qel::CQelError& catalogue;
        uint16_t own;
        ~Restore() {
            QelErr_Uninit();
            catalogue.SetImageUse(true);
            catalogue.ChooseSystemLanguage(own);
        }
    } restore{catalogue, catalogue.SystemLanguage()};
    for (const SystemLanguage& system : kSystemLanguages) {
        SCOPED_TRACE(system.default_language + std::string(" from ") + std::to_string(system.id));
        catalogue.ChooseSystemLanguage(system.id);
        ASSERT_STREQ(system.default_language, QelErr_GetDefaultLanguage());
        catalogue.SetImageUse(false);
        int from_files = QelErr_Init();
        ASSERT_FALSE(catalogue.StartedFromImage());
        Transcript expected = Ask(modules, asked);
        QelErr_Uninit();
        catalogue.SetImageUse(true);
        TakeLogRecords();

        EXPECT_EQ(from_files, QelErr_Init());
        EXPECT_TRUE(catalogue.StartedFromImage());
        EXPECT_TRUE(TakeLogRecordsOf("CQelError::Initialize").empty());
        Transcript answered = Ask(modules, asked);
        ASSERT_EQ(expected.lines.size(), answered.lines.size());
        for (size_t i = 0; i < expected.lines.size(); ++i) EXPECT_EQ(expected.lines[i], answered.lines[i]);
        // The same texts at the same addresses for the life of the start.
        Transcript again = Ask(modules, asked);
        EXPECT_EQ(answered.texts, again.texts);
        QelErr_Uninit();
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogues, ImageAnswers,
                         ::testing::Values(Generated{"Dense", &Dense}, Generated{"Sparse", &Sparse},
                                           Generated{"Mixed", &Mixed}, Generated{"OwnSystem", &OwnSystem}),
                         [](const ::testing::TestParamInfo<Generated>& info) { return std::string(info.param.name); });

// ---- Images a start must not use ----------------------------------------------------

std::string ImagePath(const CatalogueDir& dir) { return dir.path() + target::kPathSeparator + qel::kImageFileName; }

std::vector<char> ReadAll(const std::string& path) {
    std::vector<char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

void Replace(const std::string& path, const std::vector<char>& bytes) {
    std::string why;
    ASSERT_TRUE(qel::platform::WriteFileAtomically(path, bytes.data(), bytes.size(), why)) << why;
}

// A folder with a compiled image; returns what a start from it answers for net 1.
class StaleImage : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_, "net.en-us.xml", Module("Network", ItemLine(1, "one", nullptr)));
        ASSERT_NO_FATAL_FAILURE(CompileImage(dir_));
        image_ = ReadAll(ImagePath(dir_));
        ASSERT_FALSE(image_.empty());
        TakeLogRecords();
    }

    // A start that must read the files, writing one record that says why.
    void ExpectFilesRead(const std::string& message, const char* why) {
        EXPECT_EQ(1, QelErr_Init());
        EXPECT_FALSE(qel::CQelError::Instance().StartedFromImage());
        EXPECT_STREQ(message.c_str(), QelErr_GetErrorMessageEx("en-us", "net", 1));
        std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::Initialize");
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(3, records[0].level);
        EXPECT_EQ("<%s(%d) - %s> The catalogue image \"%s\" is not used: %s.", records[0].format);
        EXPECT_NE(std::string::npos, records[0].message.find(why)) << records[0].message;
        QelErr_Uninit();
    }

    size_t TablesOffset() const {
        qel::image::Header header;
        std::memcpy(&header, image_.data(), sizeof header);
        return header.tables.offset + 1;
    }

    CatalogueDir dir_;
    std::vector<char> image_;
};

TEST_F(StaleImage, AChangedFileIsReadAgain) {
    // Same size, same name: only the file's times tell.
    WriteFile(dir_, "net.en-us.xml", Module("Network", ItemLine(1, "eno", nullptr)));
    ExpectFilesRead("eno", "the description file \"net.en-us.xml\" changed since it was made");
}

// The verdict a tool shows of a folder, without a start: no image, one that serves (under
// any default language), one that does not.
TEST_F(StaleImage, TheVerdictWithoutAStart) {
    qel::CQelError& catalogue = qel::CQelError::Instance();
    EXPECT_EQ(qel::ImageVerdict::Kind::kMatches, catalogue.JudgeImage(dir_.path()).kind);
    EXPECT_FALSE(catalogue.IsInitialized());
    // Read-only, which Windows deletes only once made writable.
    std::filesystem::permissions(ImagePath(dir_), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(std::filesystem::remove(ImagePath(dir_)));
    EXPECT_EQ(qel::ImageVerdict::Kind::kNoImage, catalogue.JudgeImage(dir_.path()).kind);
    ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), std::vector<char>(image_.size(), 'x')));
    qel::ImageVerdict verdict = catalogue.JudgeImage(dir_.path());
    EXPECT_EQ(qel::ImageVerdict::Kind::kRefused, verdict.kind);
    EXPECT_EQ("not an image", verdict.why);
    EXPECT_TRUE(TakeLogRecordsOf("CQelError::Initialize").empty());
}

// The record names the file that differs, and the command that makes the image again.
TEST_F(StaleImage, TheRecordNamesTheFileThatDiffersAndTheRemedy) {
    const std::string remedy = "; make it again with \"qelerr compile --dir " + dir_.path() + "\"";
    struct Case {
        const char* name;
        void (*change)(const CatalogueDir& dir);
        const char* why;
    };
    const Case cases[] = {
        {"a file added", [](const CatalogueDir& dir) { WriteFile(dir, "a.en-us.xml", Module("A", "")); },
         "the description file \"a.en-us.xml\" is new since it was made"},
        {"a file removed",
         [](const CatalogueDir& dir) { std::remove((dir.path() + target::kPathSeparator + "net.en-us.xml").c_str()); },
         "the description file \"net.en-us.xml\" is gone since it was made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(dir_);
        ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), image_));
        QelErr_Init();
        EXPECT_FALSE(qel::CQelError::Instance().StartedFromImage());
        std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::Initialize");
        ASSERT_EQ(1u, records.size());
        EXPECT_NE(std::string::npos, records[0].message.find(std::string(c.why) + remedy)) << records[0].message;
        QelErr_Uninit();
        // The verdict a tool reads says the same without a start.
        qel::ImageVerdict verdict = qel::CQelError::Instance().JudgeImage(dir_.path());
        EXPECT_EQ(qel::ImageVerdict::Kind::kRefused, verdict.kind);
        EXPECT_EQ(c.why, verdict.why);
        EXPECT_EQ("qelerr compile --dir " + dir_.path(), verdict.remedy);
        WriteFile(dir_, "net.en-us.xml", Module("Network", ItemLine(1, "one", nullptr)));
        std::remove((dir_.path() + target::kPathSeparator + "a.en-us.xml").c_str());
    }
}

TEST_F(StaleImage, AnAddedOrRemovedFileIsSeen) {
    WriteFile(dir_, "more.en-us.xml", Module("More", ItemLine(1, "more", nullptr)));
    EXPECT_EQ(2, QelErr_Init());
    EXPECT_FALSE(qel::CQelError::Instance().StartedFromImage());
    EXPECT_STREQ("more", QelErr_GetErrorMessageEx("en-us", "more", 1));
    QelErr_Uninit();
    std::remove((dir_.path() + target::kPathSeparator + "more.en-us.xml").c_str());
    std::remove((dir_.path() + target::kPathSeparator + "net.en-us.xml").c_str());
    EXPECT_EQ(0, QelErr_Init());
    EXPECT_FALSE(qel::CQelError::Instance().StartedFromImage());
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "net", 1));
    QelErr_Uninit();
}

// A folder of many files is listed by a few threads at once: every file is seen with
// its own identity, on a start from the files and from the image, and a change to any
// one of them, wherever the listing puts it, is found.
TEST(LargeFolder, EveryFileIsListedWithItsOwnIdentity) {
    CatalogueDir dir;
    const int kFiles = 300;
    auto write = [&](int i, const std::string& text) {
        WriteFile(dir, "m" + std::to_string(i) + ".en-us.xml", Module("M", ItemLine(1, text, nullptr)));
    };
    std::vector<std::string> texts;
    for (int i = 0; i < kFiles; ++i) {
        texts.push_back("text " + std::to_string(i));
        write(i, texts.back());
    }
    auto start_and_check = [&](bool from_image) {
        ASSERT_EQ(kFiles, QelErr_Init());
        EXPECT_EQ(from_image, qel::CQelError::Instance().StartedFromImage());
        for (int i = 0; i < kFiles; ++i) {
            std::string module = "m" + std::to_string(i);
            ASSERT_EQ(texts[static_cast<size_t>(i)], QelErr_GetErrorMessageEx("en-us", module.c_str(), 1)) << module;
        }
    };
    ASSERT_NO_FATAL_FAILURE(start_and_check(false));
    ASSERT_NO_FATAL_FAILURE(CompileImage(dir));
    QelErr_Uninit();
    ASSERT_NO_FATAL_FAILURE(start_and_check(true));
    for (int changed = 0; changed < kFiles; changed += 37) {
        SCOPED_TRACE(changed);
        // A longer text: the size tells, whatever the clock's resolution.
        texts[static_cast<size_t>(changed)] = "changed " + std::to_string(changed);
        write(changed, texts[static_cast<size_t>(changed)]);
        QelErr_Uninit();
        ASSERT_NO_FATAL_FAILURE(start_and_check(false));
        ASSERT_NO_FATAL_FAILURE(CompileImage(dir));
    }
    QelErr_Uninit();
    TakeLogRecords();
}

TEST_F(StaleImage, ADamagedImageIsNotUsed) {
    struct Case {
        const char* name;
        size_t keep;  // bytes kept (0: all)
        size_t flip;  // byte whose low bit is flipped (SIZE_MAX: none)
        const char* why;
    };
    const Case cases[] = {
        {"truncated", 100, SIZE_MAX, "too short"},
        {"cut short", image_.size() - 8, SIZE_MAX, "truncated"},
        {"magic", 0, 0, "not an image"},
        {"version", 0, 8, "format version 4, this library reads 5"},
        {"platform", 0, 12, "another platform"},
        {"a bit in the tables", 0, TablesOffset(), "checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> damaged = image_;
        if (c.keep != 0) damaged.resize(c.keep);
        if (c.flip != SIZE_MAX) damaged[c.flip] ^= 1;
        ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), damaged));
        ExpectFilesRead("one", c.why);
    }
}

// The slots are checked at their first read: a start from an image whose slots were
// damaged after it was written still starts from it, and the damaged part answers as a
// miss, with one record however often and from however many threads it is asked.
TEST_F(StaleImage, ADamagedSlotIsFoundAtItsFirstLookup) {
    qel::image::Header header;
    std::memcpy(&header, image_.data(), sizeof header);
    ASSERT_GT(header.slots.count, 0u);
    std::vector<char> damaged = image_;
    for (uint32_t s = 0; s < header.slots.count; ++s) damaged[header.slots.offset + s * sizeof(qel::image::Slot)] ^= 4;
    ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), damaged));
    EXPECT_EQ(1, QelErr_Init());
    EXPECT_TRUE(qel::CQelError::Instance().StartedFromImage());
    EXPECT_TRUE(TakeLogRecordsOf("CQelError::Initialize").empty());
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&answered] {
            for (int i = 0; i < 3; ++i) {
                answered += *QelErr_GetErrorMessageEx("en-us", "net", 1) != '\0';
                answered += *QelErr_GetErrorMessage("net", 1) != '\0';
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, answered.load());
    std::vector<LogRecord> records = TakeLogRecordsOf("CatalogueImage::CheckChunk");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3, records[0].level);
    // The image stays in use: the record says what is missing, not that it is unused.
    EXPECT_EQ("<%s(%d) - %s> The catalogue image \"%s\" has a damaged part: %s.", records[0].format);
    EXPECT_NE(std::string::npos, records[0].message.find("its codes there answer as missing"))
        << records[0].message;
    QelErr_Uninit();
}

// A host's logger that fails as a closed standard error does, changing errno and the
// last-error code.
int FailingLogger(int, const char*, const char*, ...) {
    errno = EBADF;
    target::SetLastError(6);
    return -1;
}

// The lookup that finds a damaged chunk writes a record on a lookup's path: the caller's
// error state is as it left it.
TEST_F(StaleImage, TheDamagedChunkRecordKeepsTheCallersErrorState) {
    qel::image::Header header;
    std::memcpy(&header, image_.data(), sizeof header);
    std::vector<char> damaged = image_;
    damaged[header.slots.offset] ^= 4;
    ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), damaged));
    ASSERT_EQ(1, QelErr_Init());
    ASSERT_TRUE(qel::CQelError::Instance().StartedFromImage());
    qel::platform::LogFunction bound = qel::LogSink();
    qel::OverrideLogSink(&FailingLogger);
    errno = 12345;
    target::SetLastError(0x20004242u);
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "net", 1));
    EXPECT_EQ(12345, errno);
    EXPECT_EQ(target::kHasLastError ? 0x20004242u : 0u, target::LastError());
    qel::OverrideLogSink(bound);
    QelErr_Uninit();
}

TEST_F(StaleImage, AStartsOwnImageForAnotherDefaultLanguageIsNotUsed) {
    // A start's own image holds the answers of its default language only: written to a
    // file and read under another one, it says so.
    qel::CQelError::Instance().SetImageUse(false);
    ASSERT_EQ(1, QelErr_Init());
    qel::CQelError::Instance().SetImageUse(true);
    ASSERT_NO_FATAL_FAILURE(CompileRunningStart(dir_));
    QelErr_Uninit();
    image_ = ReadAll(ImagePath(dir_));
    TakeLogRecords();
    qel::CatalogueImage view;
    std::vector<uint64_t> aligned((image_.size() + 7) / 8);
    std::memcpy(aligned.data(), image_.data(), image_.size());
    char* bytes = reinterpret_cast<char*>(aligned.data());
    std::string why;
    ASSERT_TRUE(view.Open(bytes, image_.size(), why)) << why;
    char* language = bytes + view.header().texts.offset + view.header().default_language;
    ASSERT_GE(std::strlen(language), 2u);
    language[0] = language[0] == 'q' ? 'r' : 'q';
    qel::image::Seal(bytes, image_.size());
    ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), std::vector<char>(bytes, bytes + image_.size())));
    ExpectFilesRead("one", "default language");
}

// The image marks the languages whose module "system" the running system's texts
// answer; marks that a start here would not make are not trusted.
TEST_F(StaleImage, AnImageWhoseBuiltInLanguagesDoNotFitIsNotUsed) {
    qel::image::Header made;
    std::memcpy(&made, image_.data(), sizeof made);
    ASSERT_NE(0u, made.builtin_rows);
    for (uint32_t rows : {0u, made.builtin_rows | 8u}) {
        SCOPED_TRACE(rows);
        std::vector<uint64_t> aligned((image_.size() + 7) / 8);
        std::memcpy(aligned.data(), image_.data(), image_.size());
        char* bytes = reinterpret_cast<char*>(aligned.data());
        qel::image::Header header = made;
        header.builtin_rows = rows;
        std::memcpy(bytes, &header, sizeof header);
        qel::image::Seal(bytes, image_.size());
        ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), std::vector<char>(bytes, bytes + image_.size())));
        // The record names the first language whose row differs.
        ExpectFilesRead("one", rows == 0 ? "does not fit this system (module \"system\" of zh-cn)"
                                         : "built-in module does not fit");
    }
}

TEST_F(StaleImage, TextsStayValidWhenTheImageIsReplacedUnderAStart) {
    ASSERT_EQ(1, QelErr_Init());
    ASSERT_TRUE(qel::CQelError::Instance().StartedFromImage());
    const char* text = QelErr_GetErrorMessageEx("en-us", "net", 1);
    // A compile renames a new image over the mapped one (Windows too: the mapping
    // allows it); the start keeps answering from what it mapped.
    std::vector<char> other(image_.size(), '\0');
    ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), other));
    EXPECT_STREQ("one", text);
    EXPECT_STREQ("one", QelErr_GetErrorMessageEx("en-us", "net", 1));
    QelErr_Uninit();
}

// ---- An image made right after its files changed --------------------------------------

// Rewrites the file (the same size) once, as the compile reads its items, and counts
// the loads.
class RewriteWhileRead : public qel::LoadObserver {
public:
    explicit RewriteWhileRead(const CatalogueDir& dir) : dir_(dir) {}
    void FileFiled(const std::string&, const std::string&, const std::string&) override { ++loads; }
    void ItemRead(int, int, const char*, uint32_t, const char*, const char*, bool) override {
        if (rewritten) return;
        rewritten = true;
        WriteFile(dir_, "net.en-us.xml", Module("Network", ItemLine(1, "eno", nullptr)));
    }
    int loads = 0;
    bool rewritten = false;

private:
    const CatalogueDir& dir_;
};

// A file changed again within the clock tick in which the compile read it keeps its
// size and times on file systems whose times move once a tick: the compile reads a file
// changed that shortly before its read again once the clock has passed, so that the
// image never holds a text the file no longer does.
TEST(RacyFiles, AFileChangedJustBeforeTheCompileReadItIsReadAgain) {
    CatalogueDir dir;
    WriteFile(dir, "net.en-us.xml", Module("Network", ItemLine(1, "one", nullptr)));
    qel::CQelError compiler;
    RewriteWhileRead observer(dir);
    compiler.SetLoadObserver(&observer);
    std::string racy;
    EXPECT_EQ(1, compiler.InitializeForImage(dir.path(), racy));
    EXPECT_EQ("", racy);
    EXPECT_TRUE(observer.rewritten);
    EXPECT_GE(observer.loads, 2);
    const char* message = nullptr;
    ASSERT_TRUE(compiler.Frozen().image().Find("en-us", "net", 1, &message, nullptr));
    EXPECT_STREQ("eno", message);
    compiler.SetLoadObserver(nullptr);
}

// ---- An image changed under a running start -----------------------------------------

// Bytes written over the mapped image in place, keeping its size (`dd conv=notrunc`):
// on Linux every lookup, list and fallback goes on answering, each with a text of the
// old image, of the new bytes, or "", never a signal; on Windows the mapped image
// cannot be opened for writing at all, and the answers stay the old ones.
TEST(ImageRewrittenInPlace, ALookupAnswersTheOldTextTheNewOneOrNothing) {
    CatalogueDir dir;
    std::set<std::string> modules = {"net", "store", "system", "missing"};
    std::set<uint32_t> codes;
    for (const char* language : {"en-us", "zh-cn"}) {
        std::string net;
        std::string store;
        for (uint32_t code = 1; code <= 1200; ++code) {
            net += ItemLine(code, std::string(language) + " net " + std::to_string(code), code % 2 ? "hint" : nullptr);
            codes.insert(code);
        }
        for (uint32_t code = 1; code <= 400; code += 3) {
            store += ItemLine(code * 2654435761u, std::string(language) + " store " + std::to_string(code), nullptr);
            codes.insert(code * 2654435761u);
        }
        WriteFile(dir, std::string("net.") + language + ".xml", Module("Network", net));
        WriteFile(dir, std::string("store.") + language + ".xml", Module("Storage", store));
    }
    ASSERT_EQ(4, QelErr_Init());
    ASSERT_NO_FATAL_FAILURE(CompileImage(dir));
    std::set<std::string> known = {""};  // and the built-in module's texts, which no image holds
    for (const char* text : Ask(modules, codes).texts) known.insert(text != nullptr ? text : "");
    QelErr_Uninit();
    const std::string path = ImagePath(dir);
    const std::vector<char> original = ReadAll(path);
    qel::image::Header header;
    std::memcpy(&header, original.data(), sizeof header);

    // Every text the old image holds, and the same with its letters turned.
    auto turn = [](char c) { return c >= 'a' && c <= 'y' ? static_cast<char>(c + 1) : c; };
    std::vector<char> turned = original;
    for (size_t i = header.texts.offset; i < header.texts.offset + header.texts.count; ++i) turned[i] = turn(turned[i]);
    for (size_t at = header.texts.offset; at < header.texts.offset + header.texts.count;) {
        std::string text(original.data() + at);
        known.insert(text);
        std::string other = text;
        for (char& c : other) c = turn(c);
        known.insert(other);
        at += text.size() + 1;
    }
    std::vector<char> shuffled = original;  // the slots, each where another was
    for (uint32_t s = 0; s + 1 < header.slots.count; s += 2) {
        std::swap_ranges(shuffled.begin() + header.slots.offset + s * sizeof(qel::image::Slot),
                         shuffled.begin() + header.slots.offset + (s + 1) * sizeof(qel::image::Slot),
                         shuffled.begin() + header.slots.offset + (s + 1) * sizeof(qel::image::Slot));
    }
    std::vector<char> noise = original;
    uint32_t state = 88172645u;
    for (char& c : noise) c = static_cast<char>(NextRandom(state));
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool texts_known;  // whether every answer is a text of the old or the new bytes
    };
    const Case cases[] = {
        {"new texts", turned, true},
        {"slots moved", shuffled, true},
        {"every byte set", std::vector<char>(original.size(), '\xff'), false},
        {"every byte cleared", std::vector<char>(original.size(), '\0'), false},
        {"noise", noise, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Replace(path, original));
        ASSERT_EQ(4, QelErr_Init());
        ASSERT_TRUE(qel::CQelError::Instance().StartedFromImage());
        // Some chunks read before the change, the others after it.
        Transcript before = Ask({"net"}, {1, 2, 3});
        std::FILE* file = std::fopen(path.c_str(), "r+b");
#if defined(_WIN32)
        EXPECT_EQ(nullptr, file) << "the mapped image was opened for writing";
        if (file != nullptr) std::fclose(file);
        Transcript after = Ask({"net"}, {1, 2, 3});
        EXPECT_EQ(before.lines, after.lines);
#else
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(c.bytes.size(), std::fwrite(c.bytes.data(), 1, c.bytes.size(), file));
        std::fclose(file);
#endif
        Transcript answered = Ask(modules, codes);
        for (const char* text : answered.texts) {
            ASSERT_NE(nullptr, text);
            if (c.texts_known) {
                EXPECT_EQ(1u, known.count(text)) << "[" << text << "]";
            }
        }
        QelErr_Uninit();
        TakeLogRecords();
    }
}

// A start refuses an image by what is cheap to check before it reads the image's
// checksum, so that a large image it refuses costs it nothing: its shape first (a
// sparse file whose header puts the slots near its end), then the folder's files.
TEST_F(StaleImage, AnImageIsRefusedByItsShapeAndFilesBeforeItsChecksum) {
    qel::image::Header made;
    std::memcpy(&made, image_.data(), sizeof made);
    const size_t kLarge = size_t{64} << 20;
    struct Case {
        const char* name;
        bool sparse;                  // the image as a large sparse file
        void (*make)(qel::image::Header& h, size_t large);
        bool file_changed;
        const char* why;
    };
    const Case cases[] = {
        {"the slots near the end of a large image", true,
         [](qel::image::Header& h, size_t large) {
             h.size = static_cast<uint32_t>(large);
             h.slots.offset = static_cast<uint32_t>(large - 4096);
         },
         false, "parts out of order"},
        {"a stale image whose checksum differs too", false,
         [](qel::image::Header& h, size_t) { h.checksum ^= 1; }, true,
         "the description file \"net.en-us.xml\" changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::image::Header header = made;
        c.make(header, kLarge);
        std::vector<char> bytes = image_;
        std::memcpy(bytes.data(), &header, sizeof header);
        ASSERT_NO_FATAL_FAILURE(Replace(ImagePath(dir_), bytes));
        if (c.sparse) {
            std::FILE* file = std::fopen(ImagePath(dir_).c_str(), "r+b");
            ASSERT_NE(nullptr, file);
            ASSERT_EQ(0, std::fseek(file, static_cast<long>(kLarge - 1), SEEK_SET));
            ASSERT_EQ(1u, std::fwrite("", 1, 1, file));
            std::fclose(file);
        }
        if (c.file_changed) WriteFile(dir_, "net.en-us.xml", Module("Network", ItemLine(1, "eno", nullptr)));
        ExpectFilesRead(c.file_changed ? "eno" : "one", c.why);
        WriteFile(dir_, "net.en-us.xml", Module("Network", ItemLine(1, "one", nullptr)));
    }
}

// ---- The reader's checks ---------------------------------------------------------------

// An image of two languages with a dense and a hashed table, in 8-aligned memory.
std::vector<uint64_t> SmallImage() {
    qel::Catalogue catalogue;
    static const char kMessage[] = "message";
    static const char kSuggestion[] = "suggestion";
    for (const char* language : {"en-us", "zh-cn"}) {
        for (const char* name : {"dense", "sparse"}) {
            qel::ModErrInfo& module = catalogue[language][name];
            module.description = name;
            module.codes = std::make_unique<qel::CodeTable>();
            for (uint32_t i = 0; i < 20; ++i) {
                uint32_t code = name[0] == 'd' ? i : i * 2654435761u;
                module.codes->emplace(code, qel::ErrItem{code, kMessage, i % 2 ? kSuggestion : nullptr, 7, 10});
            }
        }
    }
    catalogue["zh-cn"]["only"].description = "no codes";
    // The built-in module's two rows, which every image holds, and the mark of its
    // "unknown" row, which a start of such a system adds.
    for (const char* language : {"en-us", "zh-cn"}) catalogue[language]["system"].description = "System";
    qel::ImageSources sources;
    sources.builtin_rows = 7;
    sources.builtin_texts = std::string("unknown") + '\0' + "System Error Code";
    // A file for each module entry, as a start makes them (an image of more entries
    // than its files and the built-in rows can make is refused).
    for (const auto& language : catalogue) {
        for (const auto& module : language.second) {
            sources.files.push_back(qel::ImageSources::File{module.first + "." + language.first + ".xml", {1, 2, 3}});
        }
    }
    std::vector<uint64_t> memory;
    size_t size = 0;
    qel::ImageWriter::Write(
        catalogue, sources,
        [&](size_t n) {
            memory.assign(n / 8, 0);
            return reinterpret_cast<char*>(memory.data());
        },
        size);
    return memory;
}

void Reseal(std::vector<uint64_t>& memory) { qel::image::Seal(reinterpret_cast<char*>(memory.data()), memory.size() * 8); }

TEST(ImageReader, EveryWordChangedIsRefusedOrReadInside) {
    const std::vector<uint64_t> original = SmallImage();
    const size_t words = original.size() * 2;
    int refused = 0;
    for (size_t w = 0; w < words; ++w) {
        for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000u}) {
            std::vector<uint64_t> changed = original;
            std::memcpy(reinterpret_cast<char*>(changed.data()) + w * 4, &value, 4);
            Reseal(changed);
            qel::CatalogueImage image;
            std::string why;
            if (!image.Open(reinterpret_cast<const char*>(changed.data()), changed.size() * 8, why)) {
                ++refused;
                continue;
            }
            ASSERT_TRUE(ImageReadsInside(image)) << "word " << w << " = " << value;
            // And as a start of a system of neither Chinese nor English resolves it.
            image.ResolveFor("zh-cn", true);
            ASSERT_TRUE(ImageReadsInside(image)) << "word " << w << " = " << value << ", resolved";
        }
    }
    EXPECT_GT(refused, 0);
}

// A slot made to point elsewhere, resealed so that its chunk's checksum holds: the
// image opens, the slot is refused at its first read, and nothing is read outside.
TEST(ImageReader, HandMadeSlotsAreRefusedAtTheirFirstRead) {
    struct Case {
        const char* name;
        size_t field;  // bytes into the slot
        uint32_t value;
    };
    const Case cases[] = {
        {"a code out of its place", offsetof(qel::image::Slot, code), 7},
        {"a message past the texts", offsetof(qel::image::Slot, message), 0x7FFFFFF0u},
        {"a suggestion past the texts", offsetof(qel::image::Slot, suggestion), 0x7FFFFFF0u},
        {"a language that is not there", offsetof(qel::image::Slot, language), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> memory = SmallImage();
        char* bytes = reinterpret_cast<char*>(memory.data());
        qel::CatalogueImage image;
        std::string why;
        ASSERT_TRUE(image.Open(bytes, memory.size() * 8, why)) << why;
        ASSERT_TRUE(image.Find("en-us", "dense", 3, nullptr, nullptr));
        image.Close();
        // Code 3 of "dense" in "en-us": the fourth slot of the first table.
        qel::image::Header header;
        std::memcpy(&header, bytes, sizeof header);
        std::memcpy(bytes + header.slots.offset + 3 * sizeof(qel::image::Slot) + c.field, &c.value, 4);
        Reseal(memory);
        ASSERT_TRUE(image.Open(bytes, memory.size() * 8, why)) << why;
        TakeLogRecords();
        const char* msg = nullptr;
        EXPECT_FALSE(image.Find("en-us", "dense", 3, &msg, nullptr));
        EXPECT_FALSE(image.Find("en-us", "dense", 7, &msg, nullptr));
        EXPECT_TRUE(ImageReadsInside(image));
        EXPECT_EQ(1u, TakeLogRecordsOf("CatalogueImage::CheckChunk").size());
    }
}

TEST(ImageReader, HandMadeImagesAreRefused) {
    using qel::image::Header;
    struct Case {
        const char* name;
        void (*make)(Header& header);
        const char* why;
    };
    const Case cases[] = {
        {"texts past the end", [](Header& h) { h.texts.count += 64; }, "outside the image"},
        {"slots past the end", [](Header& h) { h.slots.count = 0x10000000u; }, "outside the image"},
        {"a part in the header", [](Header& h) { h.languages.offset = 8; }, "out of order"},
        {"a misaligned part", [](Header& h) { h.tables.offset += 1; }, "out of order"},
        {"the slots before the tables", [](Header& h) { std::swap(h.slots.offset, h.tables.offset); },
         "out of order"},
        {"too few chunks", [](Header& h) { h.chunks.count -= 1; }, "out of order"},
        {"texts without their last NUL", [](Header& h) { h.texts.count -= 1; }, ""},
        {"a default language outside the texts", [](Header& h) { h.default_language = h.texts.count; }, "text"},
        {"a name index of a bad size", [](Header& h) { h.module_index.count = 3; }, "name index"},
        {"a name index probing past its slots", [](Header& h) { h.module_index.max_probe = h.module_index.count; },
         "name index"},
        {"an unknown index kind", [](Header& h) { h.language_index.kind = 9; }, "name index"},
        {"a size that is not the file's", [](Header& h) { h.size -= 8; }, "truncated"},
        {"more files loaded than read", [](Header& h) { h.loaded_files = h.files.count + 1; }, "more files"},
    };
    const std::vector<uint64_t> original = SmallImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> changed = original;
        Header header;
        std::memcpy(&header, changed.data(), sizeof header);
        c.make(header);
        std::memcpy(changed.data(), &header, sizeof header);
        Reseal(changed);
        qel::CatalogueImage image;
        std::string why;
        EXPECT_FALSE(image.Open(reinterpret_cast<const char*>(changed.data()), changed.size() * 8, why));
        EXPECT_NE(std::string::npos, why.find(c.why)) << why;
        EXPECT_FALSE(image.IsOpen());
        EXPECT_FALSE(image.Find(nullptr, "dense", 1, nullptr, nullptr));
    }
}

// A lookup without a language confirms the name by the record's first word and searches
// the record's copy of its table: a record whose copies differ from the name or the table
// they stand for is refused, so that the answers stay those of the table.
TEST(ImageReader, ModuleRecordsThatDifferFromTheirNameOrTableAreRefused) {
    using qel::image::ModuleRecord;
    struct Case {
        const char* name;
        void (*make)(ModuleRecord& module);
    };
    const Case cases[] = {
        {"a first word of another name", [](ModuleRecord& m) { m.head ^= 1; }},
        {"a first word with a byte past the name", [](ModuleRecord& m) { m.head |= uint64_t{0x41} << 56; }},
        {"a table copy of another size", [](ModuleRecord& m) { m.any.count += 1; }},
        {"a table copy at other slots", [](ModuleRecord& m) { m.any.first += 1; }},
        {"a table copy of another kind", [](ModuleRecord& m) { m.any.kind ^= 1; }},
    };
    const std::vector<uint64_t> original = SmallImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> changed = original;
        char* bytes = reinterpret_cast<char*>(changed.data());
        qel::image::Header header;
        std::memcpy(&header, bytes, sizeof header);
        ASSERT_GT(header.modules.count, 0u);
        ModuleRecord module;
        std::memcpy(&module, bytes + header.modules.offset, sizeof module);
        c.make(module);
        std::memcpy(bytes + header.modules.offset, &module, sizeof module);
        Reseal(changed);
        qel::CatalogueImage image;
        std::string why;
        EXPECT_FALSE(image.Open(bytes, changed.size() * 8, why));
        EXPECT_NE(std::string::npos, why.find("a module's record differs")) << why;
    }
}

TEST(ImageReader, TheImageAsWrittenOpens) {
    std::vector<uint64_t> memory = SmallImage();
    qel::CatalogueImage image;
    std::string why;
    ASSERT_TRUE(image.Open(reinterpret_cast<const char*>(memory.data()), memory.size() * 8, why)) << why;
    const char* msg = nullptr;
    const char* language = nullptr;
    // Made for every default language: the lowest language first, until a start
    // resolves its own; the "unknown" row added between, its module "system" listed.
    EXPECT_TRUE(image.FindAny("dense", 3, &msg, nullptr, &language));
    EXPECT_STREQ("en-us", language);
    image.ResolveFor("zh-cn", true);
    EXPECT_TRUE(image.FindAny("dense", 3, &msg, nullptr, &language));
    EXPECT_STREQ("zh-cn", language);
    ASSERT_EQ(3u, image.LanguageCount());
    EXPECT_STREQ("unknown", image.Language(1).text);
    ASSERT_EQ(1u, image.ModuleCount(1));
    EXPECT_STREQ("system", image.ModuleName(1, 0).text);
    EXPECT_STREQ("System Error Code", image.ModuleDescription(1, 0));
    EXPECT_EQ(1, image.FindLanguage("unknown", 7));
    EXPECT_EQ(2, image.FindLanguage("zh-cn", 5));
    EXPECT_TRUE(image.Find("en-us", "sparse", 5 * 2654435761u, &msg, nullptr));
    EXPECT_FALSE(image.Find("en-us", "only", 0, nullptr, nullptr));
    EXPECT_TRUE(ImageReadsInside(image));
}

}  // namespace
