/*
 * Finds a display name for this computer by trying sources in turn: prettyHostname scans the text
 * computerName has read from the machine information, and the kernel's host name serves when that
 * gives nothing.
 */
#include "Platform/ComputerName.hpp"

#include "Platform/ShellWord.hpp"

#include <array>
#include <climits>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace orvane::platform {

namespace {

// Machine information is a few lines; anything larger is not worth reading whole.
constexpr std::size_t maximumMachineInfoBytes = 64 * 1024;

} // namespace

std::optional<std::string> prettyHostname(std::string_view text) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    std::optional<std::string> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; npos + 1 would wrap to 0 and return the same text for
        // ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(key)) {
            result = unquoted(line.substr(key.size()));
        }
    }
    // Checked after the whole scan, so an empty final assignment cancels an earlier name and
    // computerName falls back to the host name.
    if (result && result->empty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> computerName(const std::filesystem::path& machineInfo) {
    std::ifstream file(machineInfo, std::ios::binary);
    if (file) {
        std::string text(maximumMachineInfoBytes, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A file shorter than the buffer sets the stream's fail state, yet gcount still tells how
        // many bytes arrived; the zero padding is cut off.
        text.resize(static_cast<std::size_t>(file.gcount()));
        if (auto pretty = prettyHostname(text)) {
            return pretty;
        }
    }
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    // The last byte is withheld from the call and stays zero, so even a cut-off name is
    // terminated.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') {
        return std::nullopt;
    }
    std::string name(buffer.data());
    if (name == "localhost") {
        return std::nullopt;
    }
    return name;
}

} // namespace orvane::platform
