#include "OrvaneApp/Model/SystemFacts/ProductName.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"

namespace orvane::ProductName {

std::optional<std::string> fromBytes(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::string text = repairedUTF8(bytes);
    const std::string_view name = platform::trimmed(text, " \t");
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<std::string> read(const std::filesystem::path& root) {
    // A firmware value is a few dozen bytes; anything longer is not one.
    constexpr std::size_t cap = 4096;
    for (const char* file : {"sys/class/dmi/id/product_name", "proc/device-tree/model"}) {
        if (const auto bytes = platform::SystemFiles::read((root / file).string(), cap)) {
            // A sysfs attribute ends with a newline that is not part of the value.
            std::string_view value(*bytes);
            if (value.ends_with('\n')) {
                value.remove_suffix(1);
            }
            if (auto name = fromBytes(value)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

} // namespace orvane::ProductName
