#include "OrvaneCLI/SystemHelperCommand.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/HexDigits.hpp"

#include <filesystem>
#include <system_error>

namespace orvane::cli {

namespace {

// $'…' with each byte that is not part of a UTF-8 character written \xHH: the command line
// is printed inside JSON, which could not carry such a byte as it is.
std::string ansiQuoted(std::string_view text) {
    std::string quoted = "$'";
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = validSequenceLengthAt(text, at);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[at]);
            quoted += "\\x";
            platform::appendHexDigits(quoted, byte);
            at += 1;
            continue;
        }
        if (text[at] == '\\' || text[at] == '\'') {
            quoted += '\\';
        }
        quoted.append(text.substr(at, length));
        at += length;
    }
    quoted += "'";
    return quoted;
}

} // namespace

std::string sysHelperPath() {
    std::error_code error;
    // /proc/self/exe is the executable with every link already resolved.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string folder =
        error ? std::string("/") : PathUtil::parent(executable.string()).value_or("/");
    return PathUtil::join(folder, "kestrin-syshelper");
}

std::string shellQuoted(std::string_view text) {
    if (!isValidUTF8(text)) {
        return ansiQuoted(text);
    }
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'') {
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    quoted += "'";
    return quoted;
}

} // namespace orvane::cli
