#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

// True when this Windows test program runs under Wine, whose stand-ins for
// some system services behave otherwise than Windows' own.
inline bool runningUnderWine() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace testing_support
