// GUIDs from COM.
#include <objbase.h>
#include <windows.h>

#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

bool NewGuid(Guid& guid) {
    HRESULT init = CoInitialize(nullptr);
    GUID made;
    HRESULT created = CoCreateGuid(&made);
    // Only a successful initialisation (S_OK, or S_FALSE when the thread already had
    // COM in this mode) is undone, so that the host thread's COM state stays its own.
    if (SUCCEEDED(init)) CoUninitialize();
    if (FAILED(created)) return false;
    guid.data1 = made.Data1;
    guid.data2 = made.Data2;
    guid.data3 = made.Data3;
    std::memcpy(guid.data4, made.Data4, sizeof guid.data4);
    return true;
}

}  // namespace platform
}  // namespace qel
