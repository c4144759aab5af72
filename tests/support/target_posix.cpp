/*
 * Answers the tests' platform questions for Linux with glibc, iconv, POSIX threads and the /proc
 * files. Most functions stand alone and keep no state between calls, but the environment and time
 * zone setters change the whole process. Where Linux has no counterpart, as with file holds or a
 * last-error code, the function returns a fixed answer that callers can test for.
 */
#include <iconv.h>
#include <locale.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "target.h"

namespace target {

const char kPathSeparator = '/';
const bool kSortedListing = true;

bool RunningUnderWine() { return false; }

std::string ExecutableDir() {
    char path[4096] = {0};
    // readlink adds no terminator, so the length comes from its result; on failure the text, and
    // so the directory, is empty. "/opt/t/run" gives "/opt/t".
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, n > 0 ? static_cast<size_t>(n) : 0);
    return text.substr(0, text.rfind('/'));
}

std::string SystemMessage(uint32_t id, uint32_t lang_id) {
    // The empty name takes the locale from the process's environment variables.
    const char* name = lang_id == 0x0409 ? "C" : lang_id == 0x0804 ? "zh_CN.GBK" : "";
    locale_t texts = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    // Unknown ids are recognised in the C locale, because glibc translates that wording in others.
    locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string result;
    // glibc's own word for a number it does not know.
    if (texts != static_cast<locale_t>(0) &&
        std::strncmp(strerror_l(static_cast<int>(id), english), "Unknown error", 13) != 0) {
        result = strerror_l(static_cast<int>(id), texts);
    }
    if (texts != static_cast<locale_t>(0)) freelocale(texts);
    freelocale(english);
    return result;
}

std::string Utf8ToGbk(const std::string& utf8) {
    iconv_t to_gbk = iconv_open("GBK", "UTF-8");
    if (to_gbk == reinterpret_cast<iconv_t>(-1)) return std::string();
    // A GBK character takes at most two bytes and a UTF-8 one at least one, so twice the size is
    // enough. Three input bytes for one Chinese character give a buffer of 7; 2 are written, 5 are
    // left, and the resize below keeps 2.
    std::string gbk(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* out = &gbk[0];
    size_t out_left = gbk.size();
    size_t done = iconv(to_gbk, &in, &in_left, &out, &out_left);
    iconv_close(to_gbk);
    if (done == static_cast<size_t>(-1)) return std::string();
    gbk.resize(gbk.size() - out_left);
    return gbk;
}

void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

void SetTimeZone(const char* tz) {
    SetEnvironment("TZ", tz);
    tzset();
}

size_t PeakMemoryBytes() {
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<size_t>(usage.ru_maxrss) * 1024;  // Linux counts in KiB
}

namespace {
struct StackWork {
    void (*work)(void*);
    void* context;
};
extern "C" void* RunStackWork(void* argument) {
    StackWork* job = static_cast<StackWork*>(argument);
    job->work(job->context);
    return nullptr;
}
}  // namespace

bool RunOnStack(size_t stack_bytes, void (*work)(void*), void* context) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // The job lives on this stack frame, which is sound only because the join below waits for the
    // thread to finish.
    StackWork job{work, context};
    pthread_t thread;
    bool made = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                pthread_create(&thread, &attributes, &RunStackWork, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (made) pthread_join(thread, nullptr);
    return made;
}

bool MakeNoRegularFile(const char* kind, const std::string& path) {
    const std::string what = kind;
    if (what == "fifo") return mkfifo(path.c_str(), 0600) == 0;
    if (what == "dangling link") return symlink((path + ".absent").c_str(), path.c_str()) == 0;
    if (what == "link loop") return symlink(path.c_str(), path.c_str()) == 0;
    if (what == "device link") return symlink("/dev/zero", path.c_str()) == 0;
    return false;
}

bool WriteFileOfExactName(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // fclose comes first so that the file is closed even after a short write; it also reports a
    // failure to flush buffered bytes.
    return std::fclose(file) == 0 && written;
}

void RemoveFileOfExactName(const std::string& path) { std::remove(path.c_str()); }

void* HoldWithoutSharing(const std::string&) { return nullptr; }
void ReleaseHeldFile(void*) {}
unsigned AnsiCodePage() { return 0; }

// The limit is set in a forked child, so the test process keeps its own. The result travels as an
// exit status, which holds 0 to 255 only.
int RunWithAddressSpaceLeft(size_t headroom, int (*work)()) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        size_t used_kb = 0;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                if (std::strncmp(line, "VmSize:", 7) == 0) used_kb = std::strtoul(line + 7, nullptr, 10);
            }
            std::fclose(status);
        }
        // VmSize is in KiB: 20000 with a headroom of 1048576 gives a limit of 21528576 bytes.
        rlimit limit{used_kb * 1024 + headroom, used_kb * 1024 + headroom};
        if (used_kb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be written twice.
        _exit(work());
    }
    int status = 0;
    // A child ended by a signal has no exit status, and is told as 101; 100 means that the limit
    // could not be set.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

const bool kHasLastError = false;
uint32_t LastError() { return 0; }
void SetLastError(uint32_t) {}

}  // namespace target
