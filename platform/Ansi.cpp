#include "platform/Ansi.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace platform {

namespace {
struct IconvCloser {
    void operator()(void* cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};
}  // namespace

std::string ansiBytes(const std::string& utf8) {
    iconv_t raw = iconv_open("GB18030", "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("GB18030 conversion unavailable");
    const std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t rc = iconv(raw, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid UTF-8 byte: skip it and mark the gap.
            out += '?';
            ++in;
            --inLeft;
        }
    }
    return out;
}

}  // namespace platform
