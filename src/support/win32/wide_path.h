// The paths the library holds on Windows are UTF-8; the file calls take UTF-16.
#ifndef QELERROR_SUPPORT_WIN32_WIDE_PATH_H
#define QELERROR_SUPPORT_WIN32_WIDE_PATH_H

#include <windows.h>

#include <string>

namespace qel {
namespace platform {

// A held path in the wide-character calls' form; empty (opens nothing) when the path
// is not UTF-8.
std::wstring WidePath(const std::string& path);
// A held path of a listed file in the "\\?\" form of its full path, its last part
// taken as it stands (never a DOS device name); empty when it cannot be made.
std::wstring ExactWidePath(const std::string& path);

// The full path of a loaded module's file, however long; false when it cannot be had.
bool ModuleWidePath(HMODULE module, std::wstring& path);

// The full path of the program's executable. Read once at the library's process attach
// (RememberExecutablePath, inside DllMain, where the loader's lock is held already):
// GetModuleFileName waits for that lock, and a start must never wait for it while it
// holds the start lock, which a host's DllMain may be waiting for. Outside the DLL (the
// tools) it is read at each call.
bool ExecutableWidePath(std::wstring& path);
void RememberExecutablePath();
// At unload: the remembered path goes with the library.
void ForgetExecutablePath();

}  // namespace platform
}  // namespace qel

#endif
