#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::platform {

// One value of a property list (XML or binary), read through libplist. Dates are seconds
// since 1970; data is raw bytes; integers beyond the signed range keep their bits.
class PropertyListValue {
public:
    using Array = std::vector<PropertyListValue>;
    using Dictionary = std::map<std::string, PropertyListValue, std::less<>>;
    struct Date {
        double secondsSince1970 = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Storage =
        std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary>;

    explicit PropertyListValue(Storage&& storage) : storage_(std::move(storage)) {}

    // A pointer to the payload when the value holds a T, null otherwise.
    template <typename T> const T* as() const& noexcept { return std::get_if<T>(&storage_); }
    template <typename T> const T* as() const&& = delete;

    // The member under `key` of a dictionary; null for a missing key or another kind.
    const PropertyListValue* operator[](std::string_view key) const& noexcept;
    const PropertyListValue* operator[](std::string_view key) const&& = delete;

    friend bool operator==(const PropertyListValue&, const PropertyListValue&) = default;

private:
    Storage storage_;
};

// Property lists from outside are capped: one larger than this is not read at all.
inline constexpr std::size_t maximumPropertyListBytes = 8 * 1024 * 1024;

// The property list in `bytes`, XML or binary; nothing when it does not parse or nests
// deeper than 256 arrays and dictionaries.
std::optional<PropertyListValue> parsePropertyList(std::string_view bytes);

// The property list in the file at `path`, read as `SystemFiles::placedFile` allows with the cap
// above; nothing for a missing, special, oversized or unparsable file.
std::optional<PropertyListValue> readPropertyList(const std::string& path);

} // namespace orvane::platform
