// The services the library needs from the operating system. Everything above this
// header is portable; posix/ (Linux with glibc 2.32 or later) and win32/ each define
// these once, and the build picks the folder for the target.
#ifndef QELERROR_SUPPORT_PLATFORM_H
#define QELERROR_SUPPORT_PLATFORM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "thread_annotations.h"

namespace qel {
namespace platform {

// ---- Paths and files -------------------------------------------------------

// Separator between a directory and a name in the paths the library builds and splits.
extern const char kPathSeparator;

// Full path of the executable that started the process; false when it cannot be had.
bool ExecutablePath(std::string& path);

// The value of an environment setting; false when it is not set. On Linux read with
// secure_getenv (nothing in a set-user-ID program).
bool EnvironmentValue(const char* name, std::string& value);

// Whether a path names its folder from the root (Linux "/…"; Windows "X:\…" or "\\…").
bool IsAbsolutePath(const std::string& path);

// An absolute folder a host names (QELERROR_CATALOGUE_DIR) as the system names it: on
// Windows its full path as GetFullPathNameW makes it (the spaces and dots that end its
// last name dropped, "." and ".." resolved, "/" read as "\"), without a separator at
// its end but a root's own, so that a name joined to it has one separator; a "\\?\"
// path is kept as it is but for separators at its end. Unchanged on Linux.
std::string NormalizedFolder(const std::string& path);

// What tells a file's content changed without reading it: size, modification time and
// what else the platform gives as cheaply (Linux: change time and inode; Windows: the
// creation time), as words to compare.
struct FileIdentity {
    uint32_t words[10];
};

// One entry of a directory listing.
struct DirEntry {
    std::string name;
    bool is_directory;
    // IdentifyFile's answer, where the listing learnt it on the way (Linux).
    bool identified = false;
    FileIdentity identity{};
};

// Calls visit(entry) for every entry of `dir` whose name ends in ".xml" (ASCII
// case-insensitive), in the platform's listing order. Returns false when the directory
// cannot be searched or holds no such entry.
bool ListXmlEntries(const std::string& dir, const std::function<void(const DirEntry&)>& visit);

// The listing order: ascending byte order of the names (true), or the file system's
// own order (false).
extern const bool kListsInByteOrder;

// ---- Paths as the library holds them ---------------------------------------

// The paths the library finds and builds (the executable's, the catalogue folder's, each
// description file's) are held in UTF-8 on Windows, so that a folder the ANSI code page
// cannot name still opens, and are found, listed and opened with the wide-character
// calls; on Linux they are the file system's bytes. ExecutablePath, ListXmlEntries and
// the functions below speak that form.

// A held path as callers read it in records: on Windows the ANSI code page, with "?" for
// what it cannot hold.
std::string PathForRecords(const std::string& path);
// A piece of a held path (a description file's module or language) in the text callers
// pass and receive (the ANSI code page on Windows); false when that text cannot hold it
// exactly, so that no caller could ever name it.
bool CallerTextOfPathPart(const std::string& part, std::string& text);
// An environment setting that names a path, in the held form; false when it is not set.
bool EnvironmentPath(const char* name, std::string& path);
// A path a caller passed as narrow text (the ANSI code page on Windows) in the held
// form; false when the text is not valid in that code page.
bool HeldPathOfCallerText(const char* text, std::string& path);

// A listed file opened once to read it as the file it is: never waiting (a FIFO without
// a writer, a device), its name taken as it stands (on Windows the "\\?\" form of its
// full path, so that "CON.en-us.xml" or "COM9.en-us.xml" is that file and not a device),
// and kept only when what was opened is a regular file (Linux: fstat of the descriptor;
// Windows: a disk file, not a directory). Read takes the bytes of that handle alone.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { Close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when `path` (a held path) cannot be opened, or opened something else than a
    // regular file.
    bool Open(const std::string& path);
    // Up to `size` bytes into `buffer`: how many were read, 0 at the end, -1 on failure.
    std::ptrdiff_t Read(char* buffer, size_t size);
    void Close();

private:
    intptr_t handle_ = -1;  // a descriptor, or a Windows handle
};

// ---- System language and message texts -------------------------------------

// The system's default language as a 16-bit Windows language identifier.
uint16_t SystemDefaultLangId();

// The system's message texts for one language identifier. Format() writes the text
// for `id` into `buffer` as the catalogue keeps it (one line, without the character
// the Windows message table ends each text with), NUL-terminated, and returns its
// length; -1 when there is no text or no room.
class SystemMessages {
public:
    explicit SystemMessages(uint32_t lang_id);
    ~SystemMessages();
    SystemMessages(const SystemMessages&) = delete;
    SystemMessages& operator=(const SystemMessages&) = delete;

    int Format(uint32_t id, char* buffer, int size);

    // Around fork(): the lock every SystemMessages holds for its lifetime, where the
    // platform's text service takes locks of its own that a fork's child would inherit
    // held (glibc's locale and translation locks); taken before the fork, released in
    // parent and child.
    static void LockForFork();
    static void UnlockAfterFork();

private:
    struct State;  // what the platform keeps open for the texts, if anything

    [[maybe_unused]] uint32_t lang_id_;  // read by the Windows implementation
    std::unique_ptr<State> state_;
};

// ---- Code pages ------------------------------------------------------------

// Whether a host may choose UTF-8 for the texts it passes in tracking calls
// (QELERROR_CALLER_ENCODING): Linux, whose hosts speak UTF-8; Windows callers speak the
// product's GBK.
extern const bool kCallerEncodingChoosable;

enum CodePage : unsigned { kCodePageGbk = 936, kCodePageUtf8 = 65001 };

// The codeset of the locale a host set for LC_CTYPE (nl_langinfo(CODESET) under the
// global locale), with the locale's name; false when the host set none (LC_CTYPE "C"
// or "POSIX") or the platform has no such rule (Windows: callers speak the product's
// GBK unless the host says otherwise).
bool HostLocaleCodeset(std::string& codeset, std::string& locale);

// Conversions between a codeset the C library knows (iconv's names: "ISO-8859-1",
// "EUC-JP") and UTF-8, for callers whose texts are neither GBK nor UTF-8. Bytes that do
// not decode become U+FFFD, characters the codeset lacks "?". Windows has none: false.
bool CodesetAvailable(const char* codeset);
bool CodesetToUtf8(const char* codeset, const char* text, size_t length, std::string& out);
bool Utf8ToCodeset(const char* codeset, const char* text, size_t length, std::string& out);
// How many of the first `length` bytes of `text` in `codeset` make whole characters.
size_t CodesetWholeCharacters(const char* codeset, const char* text, size_t length);

// MultiByteToWideChar/WideCharToMultiByte with flags 0: what cannot be decoded or
// encoded becomes the platform's default character. With a null output they count.
// Both return the number of units or bytes produced, 0 on failure.
int MultiByteToWide(CodePage page, const char* src, int src_len, char16_t* out, int out_units);
int WideToMultiByte(CodePage page, const char16_t* src, int src_units, char* out, int out_len);

// ---- Calendar time ---------------------------------------------------------

// The largest time the calendar functions accept (3001-01-01 07:59:59 UTC).
constexpr int64_t kMaxCalendarTime = 32535244799LL;

int64_t CurrentTime();
// Local calendar fields of `t`; false when the platform refuses the time.
bool LocalTime(int64_t t, std::tm& fields);
// Local calendar fields (tm_isdst as given) to a time; -1 when the platform refuses
// them, including every result outside 0 to kMaxCalendarTime.
int64_t MakeLocalTime(std::tm& fields);

// The zone the calendar functions convert local times in, as a number that changes
// when the local time of a second does, so that a cache of local-time texts can be
// keyed by it; false where the platform has no such number (then local times are
// converted each time).
bool LocalZoneKey(uint64_t& key);

// Around fork(): the lock of the calendar functions, if the platform has one. Taken
// after every lock under which they are called, released first.
void LockCalendarForFork();
void UnlockCalendarAfterFork();

// ---- Text formatting -------------------------------------------------------

// vsnprintf with truncation: at most size - 1 bytes and always a NUL.
void FormatTruncated(char* buffer, size_t size, const char* format, va_list args);
// Whether FormatTruncated, in the calling thread's locale, takes a lead byte of a
// double-byte code page in the format together with the byte after it, even a "%"
// (msvcrt in a locale of such a code page). glibc reads every format byte alone.
bool FormatPairsLeadBytes();

// ---- Thread-local slot and thread blocks -----------------------------------

// No slot (TLS_OUT_OF_INDEXES).
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
uint32_t SlotAlloc();
void SlotFree(uint32_t slot);
void* SlotGet(uint32_t slot);
bool SlotSet(uint32_t slot, void* value);
// Whether the thread-detach notification marks the ending thread's slot, so that a
// call the thread still makes finds no block and makes none. Windows: the slot lives
// until the thread ends, and DLLs loaded before the library hear of the end after it.
// POSIX: the slot is cleared before its destructor, which runs again (a few rounds)
// for any value set after; a mark there would only run it again, after the sanitizers'
// own end of the thread.
extern const bool kMarksDetachedThreads;
// Zero-filled memory for a thread block; null when none can be had.
void* BlockAlloc(size_t size);
void BlockFree(void* block);
// The error code of the calling thread's last failed platform call.
int LastError();
// Called when the library comes into use (a thread's first block, a catalogue start):
// from then on the process-detach notification can tell the process's exit, when
// other threads may still be inside the library, from an unload. Cheap after the first.
void WatchForProcessExit();

// ---- Lock ------------------------------------------------------------------

// A plain mutual-exclusion lock (re-entry never occurs).
class QEL_CAPABILITY("mutex") Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Enter() QEL_ACQUIRE();
    void Leave() QEL_RELEASE();

private:
    alignas(16) unsigned char storage_[64];
};

class QEL_SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(Lock& lock) QEL_ACQUIRE(lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() QEL_RELEASE() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

// ---- GUIDs -----------------------------------------------------------------

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// A fresh random GUID; false when the platform cannot make one.
bool NewGuid(Guid& guid);

// ---- Logging binding -------------------------------------------------------

typedef int (*LogFunction)(int level, const char* module, const char* format, ...);

// The logging library's record function, or null when it is not to be found.
LogFunction FindLogFunction();
// The same when the logging library is already in the process, loading nothing (so
// that it may be called under the loader's lock); null otherwise.
LogFunction FindLoadedLogFunction();

// ---- The calling thread ----------------------------------------------------

// An identifier of the calling thread, unique among the threads alive; never 0.
uint64_t CurrentThreadId();

// ---- The caller's error state ----------------------------------------------

// errno and, on Windows, the thread's last-error code as an export found them: saved
// when made, put back when destroyed, so that a host that reads its own error state
// after a call into the library reads its own, not the library's.
class CallerErrorState {
public:
    CallerErrorState();
    ~CallerErrorState();
    CallerErrorState(const CallerErrorState&) = delete;
    CallerErrorState& operator=(const CallerErrorState&) = delete;

private:
    int* const error_at_;  // the calling thread's errno, found once
    int error_number_;
    [[maybe_unused]] uint32_t last_error_;  // kept by the Windows implementation
};

// ---- The built-in writer's log file ----------------------------------------

// The log file, open for appending records.
struct LogFile;

// Opens `path` (a held path) for appending records without ever blocking (a FIFO
// without a reader) and keeps it only when writing to it cannot block or end the
// process: a regular file or a character device (/dev/null, a terminal, NUL).
// Otherwise null, with why in `why`. Several processes may append to one file at once
// (one environment's QELERROR_LOG_FILE reaches every program started from it), and on
// Windows it is shared so that others may read, write, rename or delete it meanwhile.
LogFile* OpenLogFile(const std::string& path, std::string& why);
// Appends one line, whole: one append of all its bytes at the file's end, so that the
// lines of threads and processes writing at once never mix or overwrite each other.
void AppendLogLine(LogFile* file, const char* line, size_t size);
void CloseLog(LogFile* file);

// ---- Catalogue image files and memory -----------------------------------------

// The message ids at and above which SystemMessages never has a text: the built-in
// module's loop ends there (or at 16000, whichever comes first).
extern const uint32_t kSystemMessageIdLimit;

// The tag a catalogue image records of the platform it was made for: the built-in
// module's texts, the path rules, the file identities and the byte order differ between
// platforms, and an image is read only where it was made. "PX64" (Linux x86_64), "QX64"
// (Linux 32-bit), "WN32" (Windows), as little-endian words.
uint32_t ImagePlatformTag();

bool IdentifyFile(const std::string& path, FileIdentity& identity);

// When a file last changed by its identity, in nanoseconds since 1970: Linux the change
// time (which no program can set), Windows the last-write time.
int64_t IdentityChangeTime(const FileIdentity& identity);
// The clock the file systems take those times from, now, in the same units.
int64_t FileClockNow();
// How close two changes of a file in `dir` may come and still show the same time: the
// file system's time resolution, with a margin for a file server's clock (2 s for FAT,
// network and unknown file systems; a clock tick's margin for local ones whose times
// are finer), in nanoseconds.
int64_t FileTimeResolution(const std::string& dir);
void SleepMilliseconds(uint32_t milliseconds);

// A regular file mapped read-only and shared, until Close or destruction. Another
// process may replace it (rename over it) while it is mapped. On Linux a page of zeros
// follows the file's pages, so that a text read from it ends there even when bytes are
// written over the file in place; on Windows the file stays open while it is mapped,
// shared for reading and deleting only, so that nobody can write to it then.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept { Swap(other); }
    MappedFile& operator=(MappedFile&& other) noexcept {
        Close();
        Swap(other);
        return *this;
    }

    // False, with the reason, when `path` is missing, not a regular file, larger than
    // `max_size` or cannot be mapped; `missing` tells the first.
    bool Open(const std::string& path, size_t max_size, bool& missing, std::string& why);
    void Close();
    const char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void Swap(MappedFile& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(held_, other.held_);
        std::swap(held_size_, other.held_size_);
    }
    const char* data_ = nullptr;
    size_t size_ = 0;
    // What the platform holds besides the view: Windows the file's handle, Linux nothing
    // (held_size_ the bytes mapped, the page of zeros with them).
    [[maybe_unused]] void* held_ = nullptr;
    [[maybe_unused]] size_t held_size_ = 0;
};

// Zero-filled private pages of their own (not the heap's), page-aligned; null when
// none can be had.
char* AllocatePages(size_t size);
void FreePages(char* pages, size_t size);

// Hands memory the heap keeps free back to the system, where the platform allows.
void ReleaseFreeHeap();

// Pages as AllocatePages gives them, for memory written once and let go whole: in
// large pages (2 MiB) where the system hands them out on request, so that filling them
// costs one fault per large page, and in small pages where large ones cannot be had.
// `size` is a multiple of kLargePageSize; freed by FreePages with the same size.
constexpr size_t kLargePageSize = 2u << 20;
char* AllocateLargePages(size_t size);

// Pages for `size` bytes written once and let go whole, of the kind that size calls
// for: from one large page on, AllocateLargePages of whole large pages; below, just
// `size` from AllocatePages, where a large page would be zeroed whole for a few bytes.
// `size` becomes the size mapped, which FreePages takes.
inline char* AllocateFittingPages(size_t& size) {
    if (size < kLargePageSize) return AllocatePages(size);
    size = (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
    return AllocateLargePages(size);
}

// What a written file may be used for afterwards. kReadOnly: read-only for everyone
// (mode 0444; on Windows the read-only attribute), so that it is only ever replaced by a
// rename and never cut in place by a copy over it, as a mapped catalogue image must
// not be. kOrdinary: the mode of the file it replaces, or a new file's (0666 less the
// umask on POSIX).
enum class WrittenFile { kReadOnly, kOrdinary };

// Writes `size` bytes to `path` through a new temporary file in its folder, flushed to
// the disk and then renamed over `path`, so that a reader sees the old file or the new
// one whole. The temporary file is made new and exclusive, under a random name (or
// with no name until it is complete, where the file system allows), so that nothing
// planted in the folder, a link or a FIFO, is written through or waited on. On any
// failure (a full disk, a quota, a file size limit) it returns false with the reason,
// the temporary file is gone and `path` is as it was. Temporary files of earlier
// writes to `path` whose writer is gone are removed first; on Windows also the files
// that a replaced image was moved aside to, once no process maps them.
bool WriteFileAtomically(const std::string& path, const char* data, size_t size, WrittenFile kind, std::string& why);
// Whether WriteFileAtomically makes its temporary file with no name until it is
// complete (O_TMPFILE), where the file system allows: on unless turned off, which takes
// the way of file systems without it (a named temporary file from the start), so that
// tests can take both. Windows has only the second way.
void UseUnnamedTemporaryFiles(bool use);
// A catalogue image: WrittenFile::kReadOnly.
inline bool WriteFileAtomically(const std::string& path, const char* data, size_t size, std::string& why) {
    return WriteFileAtomically(path, data, size, WrittenFile::kReadOnly, why);
}

}  // namespace platform
}  // namespace qel

#endif
