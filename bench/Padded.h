#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Pads to a width in terminal columns: a Chinese character takes two.
inline std::string padded(const std::string& text, std::size_t columns) {
    std::size_t width = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            width += 1;
        else if (b >= 0xC0)
            width += 2;
    }
    return width >= columns ? text : text + std::string(columns - width, ' ');
}

}  // namespace bench
