// printf-style output through Write, and files and standard input read and written, on
// both targets.
#include <cstdarg>
#include <vector>

#include "console.h"
#include "support/platform.h"

namespace qelerr {

namespace {

// Formats twice: once without a buffer to learn the length, then into a buffer of that size, so
// output is not cut at a fixed limit. For "%d" with 42, n is 2, the buffer has 3 bytes, and 2 go
// to Write. The first pass uses up its va_list, hence the copy.
void PrintTo(std::FILE* stream, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative count is a formatting error and zero is empty text; neither writes anything.
    if (n <= 0) return;
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    Write(stream, std::string(text.data(), static_cast<size_t>(n)));
}

}  // namespace

void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(stdout, format, args);
    va_end(args);
}

void PrintError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(stderr, format, args);
    va_end(args);
}

namespace {

// The stream's bytes, at most `most` of them; false when reading failed.
bool ReadStream(std::FILE* stream, std::string& content, size_t most) {
    char chunk[8192];
    // The limit counts what `content` already holds, which is why ReadFile clears it first. With
    // `most` at 10000 and an empty string, the reads ask for 8192 and then 1808 bytes.
    for (size_t n; content.size() < most;) {
        size_t room = most - content.size();
        if ((n = std::fread(chunk, 1, room < sizeof chunk ? room : sizeof chunk, stream)) == 0) break;
        content.append(chunk, n);
    }
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    return std::ferror(stream) == 0;
}

}  // namespace

bool ReadFile(const std::string& utf8, std::string& content, size_t most) {
    std::FILE* file = OpenFile(utf8, "rb");
    if (file == nullptr) return false;
    content.clear();
    bool read = false;
    // Appending can throw when memory runs out; the file is closed before the exception goes on.
    try {
        read = ReadStream(file, content, most);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return read;
}

bool ReadStandardInput(std::string& content, size_t most) {
    // This has to precede the first read, since bytes already read in text mode would have been
    // converted.
    MakeStandardInputBinary();
    return ReadStream(stdin, content, most);
}

bool WriteFile(const std::string& utf8, const std::string& content, std::string& why) {
    return qel::platform::WriteFileAtomically(LibraryPath(utf8), content.data(), content.size(),
                                              qel::platform::WrittenFile::kOrdinary, why);
}

}  // namespace qelerr
