#include "OrvaneAI/Models/InstalledModel.hpp"

#include <cmath>
#include <fmt/format.h>

namespace orvane {

namespace {

// The slash counts as plain here so that path separators stay readable in the URL.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// Gives 0 to 15 for a digit of either case, such as 'f' - 'a' + 10 = 15, and -1 for any other
// character, which the caller must check.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whole seconds in UTC ending in "Z", no fraction.
std::optional<Date> strictDate(const std::string& text) {
    // Twenty characters is exactly the length of "2024-01-02T03:04:05Z", so a fraction or a
    // numeric offset is refused before the general parser sees it.
    if (text.size() != 20 || text.back() != 'Z' || text[10] != 'T') {
        return std::nullopt;
    }
    return Date::fromISO8601(text);
}

} // namespace

std::string fileURLText(const std::filesystem::path& path) {
    std::string result = "file://";
    for (const char c : path.string()) {
        // A plain char may be negative for bytes from 0x80 up; as unsigned, the "é" of a UTF-8
        // path becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            result += c;
        } else {
            result += fmt::format("%{:02X}", byte);
        }
    }
    return result;
}

std::optional<std::filesystem::path> pathOfFileURL(std::string_view url) {
    constexpr std::string_view prefix = "file://";
    if (!url.starts_with(prefix)) {
        return std::nullopt;
    }
    url.remove_prefix(prefix.size());
    if (url.empty() || url.front() != '/') {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t index = 0; index < url.size(); ++index) {
        if (url[index] != '%') {
            path += url[index];
            continue;
        }
        // Two digits must follow the percent sign: "%4" at the end is refused, while "%41" just
        // fits.
        if (index + 2 >= url.size()) {
            return std::nullopt;
        }
        const int high = hexValue(url[index + 1]);
        const int low = hexValue(url[index + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%20" this is 2 * 16 + 0 = 32, a space. The two digits are then skipped, and the
        // loop steps past the percent sign.
        path += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return std::filesystem::path(path);
}

std::string InstalledModel::recordText() const {
    const JSONValue record = JSONValue::object({
        {"manifest", toJSON(manifest)},
        {"installedAt", Date(std::floor(installedAt.secondsSince1970)).iso8601()},
        {"fileURL", fileURLText(fileURL)},
    });
    // Slashes appear only inside strings, so escaping them in the text escapes them all.
    std::string text = record.serialized(true);
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::optional<InstalledModel> InstalledModel::fromRecordText(std::string_view text) {
    // Parse errors and missing or mistyped members arrive as exceptions; they become an empty
    // result here, so callers have one failure case.
    try {
        const JSONValue record = JSONValue::parse(text);
        const auto date = strictDate(record.requiredMember<std::string>("installedAt"));
        const auto file = pathOfFileURL(record.requiredMember<std::string>("fileURL"));
        if (!date || !file) {
            return std::nullopt;
        }
        return InstalledModel{record.requiredMember<PinnedModel>("manifest"), *date, *file};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orvane
