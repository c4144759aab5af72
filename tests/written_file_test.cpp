// The one way the tools write a file: a new, exclusive temporary beside it, flushed and
// renamed over it; what is planted in the folder is never written through or waited
// on, a failure leaves the old file as it was and nothing beside it, and what earlier
// writes left behind goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/target.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using WrittenKind = qel::platform::WrittenFile;

namespace {

// A folder of the test's own beside the executable, empty at the start.
class Folder {
public:
    Folder() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("written-") + test->test_suite_name() + "-" + test->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        path_ = target::ExecutableDir() + target::kPathSeparator + name;
        Clear();
        fs::create_directories(path_);
    }
    ~Folder() { Clear(); }
    std::string operator/(const std::string& name) const { return path_ + target::kPathSeparator + name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void Clear() {
        std::error_code ignored;
#if defined(_WIN32)
        // Read-only files go only once their attribute is off.
        for (fs::directory_iterator it(path_, ignored), end; !ignored && it != end; it.increment(ignored)) {
            SetFileAttributesW(it->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
#endif
        fs::remove_all(path_, ignored);
    }
    std::string path_;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Plant(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool Write(const std::string& path, const std::string& content, WrittenKind kind, std::string& why) {
    return qel::platform::WriteFileAtomically(path, content.data(), content.size(), kind, why);
}

// The name the writer of earlier versions gave its temporary file: predictable, and so
// the one a hostile user of the folder plants something under.
std::string OldTemporaryName(const std::string& path) {
#if defined(_WIN32)
    return path + ".tmp-" + std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
#else
    return path + ".tmp-" + std::to_string(static_cast<long>(getpid()));
#endif
}

// A process id that no running process has.
unsigned long GonePid() {
#if defined(_WIN32)
    return 4294967292ul;  // Windows' ids are multiples of 4 far below this
#else
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<unsigned long>(child);
#endif
}

// Each test runs the writer both ways where the platform has both: with a temporary
// file that has no name until it is complete, and with a named one from the start.
class WrittenFile : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { qel::platform::UseUnnamedTemporaryFiles(GetParam()); }
    void TearDown() override { qel::platform::UseUnnamedTemporaryFiles(true); }
};

}  // namespace

TEST_P(WrittenFile, WritesReplacesAndLeavesNothingBeside) {
    Folder folder;
    const std::string path = folder / "qelerror.image";
    std::string why;
    ASSERT_TRUE(Write(path, "first", WrittenKind::kReadOnly, why)) << why;
    ASSERT_TRUE(Write(path, "second, longer", WrittenKind::kReadOnly, why)) << why;
    EXPECT_EQ("second, longer", Read(path));
    ASSERT_TRUE(Write(path, "", WrittenKind::kReadOnly, why)) << why;
    EXPECT_EQ("", Read(path));
    EXPECT_EQ(std::vector<std::string>{"qelerror.image"}, folder.Names());
    EXPECT_FALSE(Write(folder / "no-such-folder" + target::kPathSeparator + "x", "x", WrittenKind::kOrdinary, why));
    EXPECT_FALSE(why.empty());
}

// An image is read-only for everyone whatever the umask, so that it is only ever
// replaced by a rename; other files keep the mode of the file they replace.
TEST_P(WrittenFile, ImagesAreReadOnlyOtherFilesKeepTheirMode) {
    Folder folder;
    const std::string image = folder / "qelerror.image", text = folder / "db.en-us.xml";
    std::string why;
#if defined(_WIN32)
    ASSERT_TRUE(Write(image, "one", WrittenKind::kReadOnly, why)) << why;
    ASSERT_TRUE(Write(image, "two", WrittenKind::kReadOnly, why)) << why;  // over a read-only file
    EXPECT_EQ("two", Read(image));
    DWORD attributes = GetFileAttributesW(fs::path(image).wstring().c_str());
    EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(Write(text, "text", WrittenKind::kOrdinary, why)) << why;
    EXPECT_EQ(0u, GetFileAttributesW(fs::path(text).wstring().c_str()) & FILE_ATTRIBUTE_READONLY);
#else
    mode_t mask = umask(077);
    ASSERT_TRUE(Write(image, "one", WrittenKind::kReadOnly, why)) << why;
    ASSERT_TRUE(Write(text, "text", WrittenKind::kOrdinary, why)) << why;
    struct stat info;
    ASSERT_EQ(0, stat(image.c_str(), &info));
    EXPECT_EQ(0444u, info.st_mode & 07777);
    ASSERT_EQ(0, stat(text.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);  // a new file: 0666 less the umask
    umask(mask);
    ASSERT_EQ(0, chmod(text.c_str(), 0640));
    ASSERT_TRUE(Write(text, "new text", WrittenKind::kOrdinary, why)) << why;
    ASSERT_EQ(0, stat(text.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ("new text", Read(text));
#endif
}

// Whatever stands under the temporary name an earlier writer would have chosen, the
// write neither goes through it nor waits on it nor fails for it.
TEST_P(WrittenFile, WhatIsPlantedInTheFolderIsNeverWrittenThrough) {
    Folder folder;
    const std::string path = folder / "qelerror.image", victim = folder / "victim";
    const std::string planted = OldTemporaryName(path);
    Plant(victim, "the victim's own bytes");
    struct Case {
        const char* what;
        void (*plant)(const std::string& planted, const std::string& victim);
    };
    const std::vector<Case> cases = {
        {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); }},
#if defined(_WIN32)
        {"a file held open", [](const std::string& at, const std::string&) { Plant(at, "held"); }},
#else
        {"a link to another file", [](const std::string& at, const std::string& to) { fs::create_symlink(to, at); }},
        {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(0, mkfifo(at.c_str(), 0666)); }},
        {"a dangling link", [](const std::string& at, const std::string&) { fs::create_symlink("/nonexistent", at); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(planted, ignored);
        fs::remove(path, ignored);
        c.plant(planted, victim);
#if defined(_WIN32)
        // Held open without sharing, as a process of the attacker would hold it.
        HANDLE held = CreateFileW(fs::path(planted).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
#else
        // A reader at the FIFO's other end, so that a writer that opened it would not
        // wait but write into it.
        int reader = open(planted.c_str(), O_RDONLY | O_NONBLOCK);
#endif
        std::string why;
        EXPECT_TRUE(Write(path, "the new image", WrittenKind::kReadOnly, why)) << why;
        EXPECT_EQ("the new image", Read(path));
        EXPECT_EQ("the victim's own bytes", Read(victim));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
#if defined(_WIN32)
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
#else
        if (reader >= 0) close(reader);
#endif
    }
}

// Temporary files of writes whose writer is gone are removed by the next write to the
// same file; those of a writer that may still run, other files' and anything that is
// not a regular file stay.
TEST_P(WrittenFile, TemporariesOfGoneWritersAreRemoved) {
    Folder folder;
    const std::string path = folder / "qelerror.image";
    const std::string gone = std::to_string(GonePid());
#if defined(_WIN32)
    const std::string running = std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
#else
    const std::string running = "1";
#endif
    Plant(folder / ("qelerror.image.tmp-" + gone + "-abc"), "cut image");
    Plant(folder / ("qelerror.image.tmp-" + running + "-abc"), "being written");
    Plant(folder / ("qelerror.image.tmp-" + gone + "-held"), "held by its writer");
    Plant(folder / ("other.po.tmp-" + gone + "-abc"), "another file's");
    Plant(folder / "qelerror.image.tmp-notanumber", "not of this writer");
#if defined(_WIN32)
    HANDLE held = CreateFileW(fs::path(folder / ("qelerror.image.tmp-" + gone + "-held")).wstring().c_str(),
                              GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
#else
    int held = open((folder / ("qelerror.image.tmp-" + gone + "-held")).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    fs::create_symlink(folder / "victim", folder / ("qelerror.image.tmp-" + gone + "-link"));
#endif
    std::string why;
    ASSERT_TRUE(Write(path, "image", WrittenKind::kReadOnly, why)) << why;
    std::vector<std::string> expected = {"other.po.tmp-" + gone + "-abc", "qelerror.image",
                                         "qelerror.image.tmp-" + gone + "-held",
#if !defined(_WIN32)
                                         "qelerror.image.tmp-" + gone + "-link",
#endif
                                         "qelerror.image.tmp-" + running + "-abc", "qelerror.image.tmp-notanumber"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, folder.Names());
#if defined(_WIN32)
    CloseHandle(held);
#else
    close(held);
#endif
}

#if !defined(_WIN32)
// A write cut short by a file size limit (as by a full disk or a quota) fails with its
// reason; the old file stays whole and nothing is left beside it.
TEST_P(WrittenFile, AFailedWriteLeavesTheOldFileAndNothingElse) {
    Folder folder;
    const std::string path = folder / "qelerror.image";
    std::string why;
    ASSERT_TRUE(Write(path, "the old image", WrittenKind::kReadOnly, why)) << why;
    for (WrittenKind kind : {WrittenKind::kReadOnly, WrittenKind::kOrdinary}) {
        int pipe_fds[2];
        ASSERT_EQ(0, pipe(pipe_fds));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string reason;
            bool written = Write(path, std::string(100000, 'x'), kind, reason);
            ssize_t ignored = write(pipe_fds[1], reason.data(), reason.size());
            (void)ignored;
            _exit(written ? 1 : 0);
        }
        close(pipe_fds[1]);
        char reason[512] = {0};
        ssize_t n = read(pipe_fds[0], reason, sizeof reason - 1);
        (void)n;
        close(pipe_fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the writer ended by signal " << WTERMSIG(status);
        EXPECT_EQ(0, WEXITSTATUS(status)) << "a write past the limit succeeded";
        EXPECT_NE(nullptr, std::strstr(reason, "File too large")) << reason;
        EXPECT_EQ("the old image", Read(path));
        EXPECT_EQ(std::vector<std::string>{"qelerror.image"}, folder.Names());
    }
}
#endif

#if defined(_WIN32)
// A mapped image is moved aside to a free name before the new one takes its place, even
// when an aside file of the name an earlier writer would have chosen is itself still
// mapped; aside files that nothing maps any more go at a later write.
TEST_P(WrittenFile, AMappedImageIsMovedAsideToAFreeName) {
    Folder folder;
    const std::string path = folder / "qelerror.image";
    const std::string old_aside = path + ".old-" + std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
    std::string why;
    ASSERT_TRUE(Write(path, "mapped by a host", WrittenKind::kReadOnly, why)) << why;
    qel::platform::MappedFile host_view;
    bool missing = false;
    ASSERT_TRUE(host_view.Open(path, 1 << 20, missing, why)) << why;
    // The earlier name of the aside file, mapped too (Windows reuses process ids).
    Plant(old_aside, "an older image");
    qel::platform::MappedFile older_view;
    ASSERT_TRUE(older_view.Open(old_aside, 1 << 20, missing, why)) << why;

    ASSERT_TRUE(Write(path, "the new image", WrittenKind::kReadOnly, why)) << why;
    EXPECT_EQ("the new image", Read(path));
    EXPECT_EQ(std::string("mapped by a host"), std::string(host_view.data(), host_view.size()));

    host_view.Close();
    older_view.Close();
    ASSERT_TRUE(Write(path, "another", WrittenKind::kReadOnly, why)) << why;
    EXPECT_EQ(std::vector<std::string>{"qelerror.image"}, folder.Names());
}
#endif

#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(Ways, WrittenFile, ::testing::Values(true));
#else
INSTANTIATE_TEST_SUITE_P(Ways, WrittenFile, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });
#endif
