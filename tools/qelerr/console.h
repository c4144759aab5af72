// How the tool meets its platform: its command line and its output as UTF-8, paths
// for the library's narrow file functions, and files opened by their names.
#ifndef QELERR_CONSOLE_H
#define QELERR_CONSOLE_H

#include <cstdio>
#include <string>
#include <vector>

namespace qelerr {

// The arguments after the program name, as UTF-8 (on Windows from GetCommandLineW,
// whatever the ANSI code page).
std::vector<std::string> CommandLine(int argc, char** argv);

// Writes UTF-8 text to standard output or standard error: as UTF-16 through
// WriteConsoleW when the stream is a Windows console, as its bytes otherwise.
// Returns false when the write failed.
bool Write(std::FILE* stream, const std::string& utf8);
void Print(const char* format, ...);       // printf to standard output
void PrintError(const char* format, ...);  // printf to standard error

// Whether the stream is a terminal (or console).
bool IsTerminal(std::FILE* stream);

// A UTF-8 path as the library holds paths (UTF-8 on Windows too), and a path the
// library built, as UTF-8.
std::string LibraryPath(const std::string& utf8);
std::string DisplayPath(const std::string& library_path);
// A UTF-8 module name or language as the library's callers pass them (on Windows, the
// ANSI code page), and such a text of the library's, as UTF-8.
std::string LibraryText(const std::string& utf8);
std::string DisplayText(const std::string& library_text);

// Opens a file by its UTF-8 name (fopen modes); null when it cannot be opened.
std::FILE* OpenFile(const std::string& utf8, const char* mode);
// A file read by its UTF-8 name: all of it, or its first `most` bytes; false when that
// fails.
bool ReadFile(const std::string& utf8, std::string& content, size_t most = static_cast<size_t>(-1));
// A whole file written by its UTF-8 name, as every file the tool writes is: through a
// new temporary file beside it, flushed and renamed over it, so that the old file stays
// as it was on any failure and nothing planted under a name is written through. The
// file keeps the mode of the one it replaces. False, with the reason, when that fails.
bool WriteFile(const std::string& utf8, const std::string& content, std::string& why);
bool IsDirectory(const std::string& utf8);

// What a path names; for kMissing `error` gets the system's text ("No such file or
// directory").
enum class PathKind { kMissing, kFile, kDirectory };
PathKind Examine(const std::string& utf8, std::string& error);
// The system's text for the error of the last failed file call (errno).
std::string LastErrorText();

// Creates a folder and the folders above it that are missing; false (with the system's
// text) when that fails.
bool MakeDirectories(const std::string& utf8, std::string& error);

// The names of the folders directly in a folder (UTF-8), sorted; none when it cannot
// be listed.
std::vector<std::string> SubFolders(const std::string& utf8);

// A path that names no file the library can read, by what it is: a symbolic link to
// nothing (its target, or a folder on the way, does not exist), a loop of links, or a
// FIFO or socket, which cannot be read as a file (opening a FIFO waits for a writer).
// kNone for anything else (a file, a folder, a device, a path that does not exist).
enum class NotAFile { kNone, kDanglingLink, kLinkLoop, kSpecial };
// What `utf8` is of these; `what` gets the system's text for a broken link, the kind
// of a special file ("a FIFO").
NotAFile NotAFileOf(const std::string& utf8, std::string& what);
// The names (UTF-8) of a folder's entries whose names end in ".xml" (in any case) and
// that are no file the library can read, sorted.
std::vector<std::string> XmlEntriesNotFiles(const std::string& utf8);

// Standard input as bytes: all of it, or its first `most` bytes.
bool ReadStandardInput(std::string& content, size_t most = static_cast<size_t>(-1));
// Standard input read as it is, without a text mode's conversions (Windows).
void MakeStandardInputBinary();

// A new empty folder for the tool's own temporary files, and its removal with the
// files in it; "" when none can be made.
std::string MakeTemporaryFolder();
void RemoveTemporaryFolder(const std::string& utf8);

}  // namespace qelerr

#endif
