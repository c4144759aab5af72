// Executable path and description-file search on Windows.
#include <windows.h>
#include <io.h>

#include "../platform.h"

namespace qel {
namespace platform {

const char kPathSeparator = '\\';

bool EnvironmentValue(const char* name, std::string& value) {
    // The size with its NUL first, then the value itself.
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return false;
    value.assign(size, '\0');
    DWORD n = GetEnvironmentVariableA(name, &value[0], size);
    if (n == 0 || n >= size) return false;  // removed or grown in between
    value.resize(n);
    return true;
}

bool IsAbsolutePath(const std::string& path) {
    bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

bool ExecutablePath(std::string& path) {
    char buffer[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A path that fills the buffer was cut: it names no file, so there is no directory.
    if (n == 0 || n >= MAX_PATH) return false;
    path.assign(buffer, n);
    return true;
}

namespace {

class FindHandle {
public:
    explicit FindHandle(intptr_t handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != -1) _findclose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    intptr_t get() const { return handle_; }

private:
    intptr_t handle_;
};

}  // namespace

extern const bool kListsInByteOrder = false;

bool ListXmlEntries(const std::string& dir, const std::function<void(const DirEntry&)>& visit) {
    __finddata64_t data;
    FindHandle search(_findfirst64((dir + kPathSeparator + "*.xml").c_str(), &data));
    if (search.get() == -1) return false;
    // In the order the file system lists them.
    do {
        visit(DirEntry{data.name, (data.attrib & _A_SUBDIR) != 0});
    } while (_findnext64(search.get(), &data) == 0);
    return true;
}

}  // namespace platform
}  // namespace qel
