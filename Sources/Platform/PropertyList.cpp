/*
 * Parses property lists with libplist and copies the node tree into PropertyListValue objects that
 * no longer depend on it. readPropertyList fetches the capped bytes and passes them to
 * parsePropertyList, which owns the libplist tree while convert walks it recursively. One node
 * that cannot be converted makes the whole parse fail, so callers never get a partial list. Nodes
 * and the text of strings stay libplist's, while data buffers, dictionary keys and iterators are
 * handed over and must be freed here.
 */
#include "Platform/PropertyList.hpp"

#include "Platform/SystemFiles.hpp"

#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace orvane::platform {

namespace {

// Bounds the recursion of convert. The root has depth 0, so a value inside 256 nested containers
// still converts and one inside 257 fails.
constexpr int maximumNesting = 256;
// libplist counts dates from 2001-01-01, the epoch of property lists.
constexpr double secondsFrom1970To2001 = 978307200;

struct NodeFree {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// For memory libplist allocates with malloc and leaves to the caller, which must not go to
// plist_free.
struct MallocFree {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

// Fills `out` from `node`; false (with `out` unspecified) for a kind with no counterpart or
// nesting beyond the limit.
bool convert(plist_t node, int depth, PropertyListValue::Storage& out) {
    // The null check also covers input that did not parse, as parsePropertyList then passes a null
    // root.
    if (node == nullptr || depth > maximumNesting) {
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out = value != 0;
        return true;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Values above the signed maximum wrap: 18446744073709551615 becomes -1.
        out = static_cast<std::int64_t>(value);
        return true;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        out = value;
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        // The pointer belongs to the node, so the text is copied before the tree goes away.
        const char* text = plist_get_string_ptr(node, &length);
        out = text != nullptr ? std::string(text, length) : std::string();
        return true;
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        // Takes ownership before the copy below, so the buffer is freed even if that allocation
        // throws.
        const std::unique_ptr<char, MallocFree> owned(raw);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw);
        out = raw != nullptr ? PropertyListValue::Data(bytes, bytes + length)
                             : PropertyListValue::Data();
        return true;
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // For example, 0 seconds and 500000 microseconds give 978307200.5.
        out = PropertyListValue::Date{secondsFrom1970To2001 + seconds + microseconds / 1e6};
        return true;
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // A UID ends up as a plain integer, so callers cannot tell it from PLIST_UINT.
        out = static_cast<std::int64_t>(value);
        return true;
    }
    case PLIST_ARRAY: {
        PropertyListValue::Array elements;
        const std::uint32_t size = plist_array_get_size(node);
        elements.reserve(size);
        for (std::uint32_t index = 0; index < size; ++index) {
            PropertyListValue::Storage element;
            if (!convert(plist_array_get_item(node, index), depth + 1, element)) {
                return false;
            }
            elements.emplace_back(std::move(element));
        }
        out = std::move(elements);
        return true;
    }
    case PLIST_DICT: {
        PropertyListValue::Dictionary members;
        plist_dict_iter rawIterator = nullptr;
        plist_dict_new_iter(node, &rawIterator);
        const std::unique_ptr<void, MallocFree> iterator(rawIterator);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, rawIterator, &rawKey, &value);
            // The key is a fresh copy at each step and is owned here, but the value still belongs
            // to the dictionary and must not be freed.
            const std::unique_ptr<char, MallocFree> key(rawKey);
            // A null value is how libplist marks the end of the iteration.
            if (value == nullptr) {
                break;
            }
            PropertyListValue::Storage member;
            if (key == nullptr || !convert(value, depth + 1, member)) {
                return false;
            }
            members.insert_or_assign(std::string(key.get()), PropertyListValue(std::move(member)));
        }
        out = std::move(members);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

const PropertyListValue* PropertyListValue::operator[](std::string_view key) const& noexcept {
    const auto* members = as<Dictionary>();
    if (members == nullptr) {
        return nullptr;
    }
    // The map's transparent comparison finds a string_view without building a string. The result
    // points into this value and lives no longer than it does.
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

std::optional<PropertyListValue> parsePropertyList(std::string_view bytes) {
    // libplist takes a 32-bit length, so the upper bound keeps the cast below from cutting the
    // size short.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    // Owns the whole tree, so it is freed on the failing return as well.
    const Node root(raw);
    PropertyListValue::Storage storage;
    if (!convert(root.get(), 0, storage)) {
        return std::nullopt;
    }
    return std::optional<PropertyListValue>(std::in_place, std::move(storage));
}

std::optional<PropertyListValue> readPropertyList(const std::string& path) {
    const auto bytes = SystemFiles::read(path, SystemFiles::placedFile(maximumPropertyListBytes));
    if (!bytes) {
        return std::nullopt;
    }
    return parsePropertyList(*bytes);
}

} // namespace orvane::platform
