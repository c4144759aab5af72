// What differs between the two targets, in one place: the path separator, where the
// test executable lives, and the platform's own error texts.
#ifndef QELERROR_TESTS_TARGET_H
#define QELERROR_TESTS_TARGET_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace target {

// Separator of the paths the library builds.
extern const char kPathSeparator;

// Whether the description-file scan lists names in byte order (Linux) rather than in
// the file system's order (Windows).
extern const bool kSortedListing;

// Whether the tests run under Wine, which lacks some of what Windows has; tests that
// meet such a gap skip by name and say why.
bool RunningUnderWine();

// Directory of the running test executable.
std::string ExecutableDir();

// The platform's text for a system message id as the built-in "system" module holds
// it (the lines of the message table's text on one line); empty when there is none.
// `lang_id` is 0x0409 (English), 0x0804 (Chinese, in GBK) or 0x0400 (the user's).
std::string SystemMessage(uint32_t id, uint32_t lang_id);

// UTF-8 text in GBK, converted by the platform itself (iconv, or code page 936).
std::string Utf8ToGbk(const std::string& utf8);

// Sets an environment variable of the process (null: removes it).
void SetEnvironment(const char* name, const char* value);

// Sets the TZ setting the C library's calendar functions read, and has them read it
// (setenv and tzset; _putenv and _tzset); null: removes it.
void SetTimeZone(const char* tz);

// The most memory the process has held at once (peak resident set, or peak working
// set), in bytes; 0 when the platform does not tell.
size_t PeakMemoryBytes();

// Runs `work(context)` on a new thread with a stack of `stack_bytes` and waits for it;
// false when no such thread can be made. On Windows, which gives a thread at least its
// default stack, the stack beyond `stack_bytes` is used up before the work starts.
bool RunOnStack(size_t stack_bytes, void (*work)(void*), void* context);

// The calling thread's last-error code (GetLastError), and setting it: only Windows
// has one (kHasLastError); elsewhere 0, and setting it does nothing.
extern const bool kHasLastError;
uint32_t LastError();
void SetLastError(uint32_t code);

// What may stand in a description file's place and is no regular file, made at `path`:
// on Linux a FIFO ("fifo"), a link to nothing ("dangling link"), a link to itself ("link
// loop") and a link to a character device ("device link"); false where the target
// cannot make `kind` (Windows makes none of them).
bool MakeNoRegularFile(const char* kind, const std::string& path);

// Writes `content` to a file of exactly the name `path` ends in, as the file system
// holds it: on Windows through the "\\?\" form, so that "CON.en-us.xml" is a file and
// not the console. False when it cannot be written.
bool WriteFileOfExactName(const std::string& path, const std::string& content);
// Removes it the same way (the folder's own clean-up would reach the device).
void RemoveFileOfExactName(const std::string& path);

// Holds the file at `path` open with no sharing, as another program can on Windows, so
// that nobody else can open it until ReleaseHeldFile; null where the target has no such
// hold (Linux: locks there are advisory) or the file cannot be opened.
void* HoldWithoutSharing(const std::string& path);
// The ANSI code page's number (Windows); 0 where there is none.
unsigned AnsiCodePage();
void ReleaseHeldFile(void* held);

// Runs `work` in a child process whose address space may grow by `headroom` bytes at
// most (a host under `ulimit -v`) and returns its result; -1 where the target has no
// such limit (Windows).
int RunWithAddressSpaceLeft(size_t headroom, int (*work)());

}  // namespace target

#endif
