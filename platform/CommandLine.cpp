/*
 * Prepares the process for UTF-8 text and a narrow library search on Windows. Elsewhere the
 * arguments are copied as given and the other two functions do nothing.
 */
#include "platform/CommandLine.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>
#endif

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    // The system returns one block holding all the strings, to be freed with LocalFree; null means
    // failure, and argv is used instead.
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (wide) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) {
            const wchar_t* w = wide.get()[i];
            const int size = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
            // The size counts the closing zero, "ab" giving 3, and the resize drops it. A failed
            // conversion gives an empty argument, so later ones keep their positions.
            std::string utf8(size > 0 ? static_cast<size_t>(size) : 1, '\0');
            WideCharToMultiByte(CP_UTF8, 0, w, -1, utf8.data(), size, nullptr, nullptr);
            utf8.resize(utf8.size() - 1);
            arguments.push_back(std::move(utf8));
        }
        return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

void restrictLibrarySearch() {
#ifdef _WIN32
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
#endif
}

}  // namespace platform
