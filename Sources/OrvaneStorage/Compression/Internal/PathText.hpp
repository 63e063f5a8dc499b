#pragma once

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/AsciiCase.hpp"

#include <string>
#include <string_view>

// The file-name texts the compression checks compare: extensions and names in ASCII lower
// case, as the format lists are written.
namespace orvane::PathText {

// The lower-cased text after the file name's last ".", or "" (a name that only begins
// with a dot has none).
inline std::string lowerExtension(std::string_view path) {
    const std::string name = PathUtil::lastComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return platform::asciiLowercased(std::string_view(name).substr(dot + 1));
}

} // namespace orvane::PathText
