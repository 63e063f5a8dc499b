#include "OrvaneCore/JSON/JSONValue.hpp"

#include "OrvaneCore/JSON/Base64.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {

// Deeper documents are refused, so that what still walks a value recursively (comparing,
// copying) cannot run out of stack on a parsed one.
constexpr std::size_t maximumNesting = 512;

// Builds a JSONValue straight from the reader's events. The reader itself does not recurse,
// and this keeps open containers on a heap-allocated stack, so a deep input costs no stack.
class ValueBuilder {
public:
    using string_t = std::string;
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return add(JSONValue()); }
    bool boolean(bool value) { return add(JSONValue(value)); }
    bool number_integer(std::int64_t value) { return add(JSONValue(value)); }
    bool number_unsigned(std::uint64_t value) { return add(JSONValue(value)); }
    bool number_float(double value, const std::string&) { return add(JSONValue(value)); }
    bool string(std::string& value) { return add(JSONValue(std::move(value))); }
    bool binary(binary_t&) {
        unsupported_ = true;
        return false;
    }
    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& key) {
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // The reader prefixes its messages with an internal identifier in brackets.
        std::string_view message = error.what();
        if (const auto end = message.find("] "); message.starts_with('[') && end != message.npos) {
            message.remove_prefix(end + 2);
        }
        error_ = std::string(message);
        return false;
    }

    // The finished value, or the failure of the reading that produced it.
    JSONValue result() && {
        if (unsupported_) {
            throw JSONDecodingError("Unsupported JSON value");
        }
        if (error_ || !root_) {
            throw JSONParseError(
                "The JSON text is malformed: " + error_.value_or("unexpected end of input") + ".");
        }
        return std::move(*root_);
    }

private:
    struct Container {
        bool isObject = false;
        JSONValue::Array elements;
        JSONValue::Object members;
        std::string key;
    };

    bool open(bool isObject) {
        if (open_.size() >= maximumNesting) {
            error_ = "more than " + std::to_string(maximumNesting) +
                     " arrays and objects are nested in one another";
            return false;
        }
        open_.push_back(Container{isObject, {}, {}, {}});
        return true;
    }

    bool close() {
        Container finished = std::move(open_.back());
        open_.pop_back();
        return finished.isObject ? add(JSONValue(std::move(finished.members)))
                                 : add(JSONValue(std::move(finished.elements)));
    }

    bool add(JSONValue value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (Container& parent = open_.back(); parent.isObject) {
            // A repeated key keeps the value given last.
            parent.members.insert_or_assign(std::move(parent.key), std::move(value));
        } else {
            parent.elements.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Container> open_;
    std::optional<JSONValue> root_;
    std::optional<std::string> error_;
    bool unsupported_ = false;
};

void writeNumber(std::string& out, double number) {
    if (!std::isfinite(number)) {
        out += '0';
    } else if (std::trunc(number) == number && std::fabs(number) < 9e15) {
        // Whole numbers as integers; -0 becomes 0 here.
        fmt::format_to(std::back_inserter(out), "{}", saturatingInt64(number));
    } else {
        // fmt writes the shortest text that reads back as the same double; between 9e15 and
        // 1e16 that text has neither point nor exponent, so mark it as a floating-point number.
        const std::size_t start = out.size();
        fmt::format_to(std::back_inserter(out), "{}", number);
        if (out.find_first_of(".e", start) == std::string::npos) {
            out += ".0";
        }
    }
}

// The escape for one byte, or empty when it is written as itself (the slash included).
std::string_view escapeFor(char c, std::array<char, 7>& buffer) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    default:
        if (static_cast<unsigned char>(c) >= 0x20) {
            return {};
        }
        constexpr std::string_view hex = "0123456789abcdef";
        buffer = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF], '\0'};
        return std::string_view(buffer.data(), 6);
    }
}

void writeString(std::string& out, std::string_view raw) {
    std::string repaired;
    if (!isValidUTF8(raw)) {
        repaired = repairedUTF8(raw);
        raw = repaired;
    }
    out += '"';
    std::array<char, 7> buffer{};
    std::size_t plainStart = 0;
    for (std::size_t index = 0; index < raw.size(); ++index) {
        const std::string_view escape = escapeFor(raw[index], buffer);
        if (!escape.empty()) {
            out.append(raw.substr(plainStart, index - plainStart));
            out.append(escape);
            plainStart = index + 1;
        }
    }
    out.append(raw.substr(plainStart));
    out += '"';
}

void newline(std::string& out, bool pretty, std::size_t level) {
    if (pretty) {
        out += '\n';
        out.append(level * 2, ' ');
    }
}

// Writes `value` with an explicit stack of the containers being written, so that a value
// nested deeper than any call stack could take (built in code, where no nesting limit
// applies) is written all the same.
void write(std::string& out, const JSONValue& root, bool pretty) {
    struct Open {
        const JSONValue::Array* elements = nullptr;
        const JSONValue::Object* members = nullptr;
        std::size_t index = 0;
        JSONValue::Object::const_iterator next;
    };
    std::vector<Open> open;
    // Writes a scalar whole, or the opening of a container and makes it the innermost open one.
    const auto begin = [&](const JSONValue& value) {
        if (const auto* flag = value.as<bool>()) {
            out += *flag ? "true" : "false";
        } else if (const auto* number = value.as<double>()) {
            writeNumber(out, *number);
        } else if (const auto* text = value.as<std::string>()) {
            writeString(out, *text);
        } else if (const auto* elements = value.as<JSONValue::Array>()) {
            out += '[';
            open.push_back(Open{elements, nullptr, 0, {}});
        } else if (const auto* members = value.as<JSONValue::Object>()) {
            out += '{';
            open.push_back(Open{nullptr, members, 0, members->begin()});
        } else {
            out += "null";
        }
    };
    begin(root);
    while (!open.empty()) {
        // The innermost container is at level open.size() - 1, its members one deeper.
        const std::size_t level = open.size() - 1;
        Open& current = open.back();
        const bool isArray = current.elements != nullptr;
        const std::size_t size = isArray ? current.elements->size() : current.members->size();
        if (current.index == size) {
            if (size != 0) {
                newline(out, pretty, level);
            }
            out += isArray ? ']' : '}';
            open.pop_back();
            continue;
        }
        out += current.index == 0 ? "" : ",";
        newline(out, pretty, level + 1);
        const JSONValue* member = nullptr;
        if (isArray) {
            member = &(*current.elements)[current.index];
        } else {
            writeString(out, current.next->first);
            out += pretty ? " : " : ":";
            member = &current.next->second;
            ++current.next;
        }
        ++current.index;
        begin(*member); // may grow `open`: `current` is not used after this
    }
}

// NFC form as UTF-16; invalid UTF-8 reads as U+FFFD, the way it is written out.
icu::UnicodeString composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int>(text.size())));
    if (U_FAILURE(status)) {
        return source;
    }
    icu::UnicodeString result = nfc->normalize(source, status);
    return U_SUCCESS(status) ? result : source;
}

bool canonicallyEqual(std::string_view lhs, std::string_view rhs) {
    if (lhs == rhs) {
        return true;
    }
    if (platform::isASCII(lhs) && platform::isASCII(rhs)) {
        return false;
    }
    return composed(lhs) == composed(rhs);
}

bool objectsEqual(const JSONValue::Object& lhs, const JSONValue::Object& rhs) {
    if (lhs.size() != rhs.size()) {
        return false;
    }
    const bool sameKeys =
        std::equal(lhs.begin(), lhs.end(), rhs.begin(),
                   [](const auto& a, const auto& b) { return a.first == b.first; });
    if (sameKeys) {
        return std::equal(lhs.begin(), lhs.end(), rhs.begin(),
                          [](const auto& a, const auto& b) { return a.second == b.second; });
    }
    // Keys that differ in bytes may still be the same text in another normalization form.
    using Entry = std::pair<icu::UnicodeString, const JSONValue*>;
    const auto entries = [](const JSONValue::Object& object) {
        std::vector<Entry> result;
        result.reserve(object.size());
        for (const auto& [key, value] : object) {
            result.emplace_back(composed(key), &value);
        }
        std::stable_sort(result.begin(), result.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        return result;
    };
    const auto left = entries(lhs);
    const auto right = entries(rhs);
    return std::equal(left.begin(), left.end(), right.begin(), [](const Entry& a, const Entry& b) {
        return a.first == b.first && *a.second == *b.second;
    });
}

std::string_view kindName(const JSONValue& value) {
    if (value.is<bool>()) {
        return "a boolean";
    }
    if (value.is<double>()) {
        return "a number";
    }
    if (value.is<std::string>()) {
        return "text";
    }
    if (value.is<JSONValue::Array>()) {
        return "an array";
    }
    if (value.is<JSONValue::Object>()) {
        return "an object";
    }
    return "null";
}

} // namespace

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) {
    return JSONValue(Array(elements));
}

JSONValue JSONValue::object(std::initializer_list<Member> members) {
    Object result;
    for (const auto& [key, value] : members) {
        result.insert_or_assign(key, value);
    }
    return JSONValue(std::move(result));
}

std::optional<bool> JSONValue::boolValue() const noexcept {
    if (const auto* value = std::get_if<bool>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const noexcept {
    if (const auto* value = std::get_if<double>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

const JSONValue* JSONValue::operator[](std::string_view key) const& noexcept {
    const auto* members = as<Object>();
    if (members == nullptr) {
        return nullptr;
    }
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

JSONValue::~JSONValue() {
    // Containers that hold containers are taken apart here, on a heap-allocated list, rather
    // than by the nested destructors, which would recurse once per level.
    std::vector<JSONValue> pending;
    detachNestedContainers(pending);
    while (!pending.empty()) {
        JSONValue last = std::move(pending.back());
        pending.pop_back();
        last.detachNestedContainers(pending);
    }
}

void JSONValue::detachNestedContainers(std::vector<JSONValue>& into) noexcept {
    const auto isNonEmptyContainer = [](const JSONValue& value) {
        const auto* elements = value.as<Array>();
        const auto* members = value.as<Object>();
        return (elements != nullptr && !elements->empty()) ||
               (members != nullptr && !members->empty());
    };
    const auto detach = [&](JSONValue& value) {
        if (isNonEmptyContainer(value)) {
            try {
                into.push_back(std::move(value));
            } catch (...) {
                // No room for the list: this one level is destroyed the recursive way.
            }
        }
    };
    if (auto* elements = std::get_if<Array>(&storage_)) {
        for (auto& element : *elements) {
            detach(element);
        }
    } else if (auto* members = std::get_if<Object>(&storage_)) {
        for (auto& member : *members) {
            detach(member.second);
        }
    }
}

JSONValue JSONValue::parse(std::string_view text) {
    // The reader takes a NUL byte for the end of the text and would accept what came before;
    // JSON has no raw NUL anywhere (inside a text it is written \u0000), so refuse it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        throw JSONParseError("The JSON text is malformed: a NUL byte at offset " +
                             std::to_string(nul) + "; inside a text it is written \\u0000.");
    }
    // Bytes that are not UTF-8 become U+FFFD rather than failing the whole document.
    std::string repaired;
    if (!isValidUTF8(text)) {
        repaired = repairedUTF8(text);
        text = repaired;
    }
    ValueBuilder builder;
    nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true, false);
    return std::move(builder).result();
}

std::string JSONValue::serialized(bool pretty) const noexcept {
    try {
        std::string out;
        write(out, *this, pretty);
        return out;
    } catch (...) {
        return "null";
    }
}

bool operator==(const JSONValue& lhs, const JSONValue& rhs) {
    if (lhs.storage_.index() != rhs.storage_.index()) {
        return false;
    }
    if (const auto* text = lhs.as<std::string>()) {
        return canonicallyEqual(*text, *rhs.as<std::string>());
    }
    if (const auto* members = lhs.as<JSONValue::Object>()) {
        return objectsEqual(*members, *rhs.as<JSONValue::Object>());
    }
    // Arrays compare element by element through this operator; numbers as doubles.
    return lhs.storage_ == rhs.storage_;
}

void JSONValue::failDecoding(std::string_view expected, const JSONValue& found) {
    throw JSONDecodingError(fmt::format("Expected {} but found {}.", expected, kindName(found)));
}

void JSONValue::rethrowForMember(std::string_view key, const JSONDecodingError& error) {
    throw JSONDecodingError(fmt::format("The member \"{}\" is invalid: {}", key, error.what()));
}

std::optional<Date> JSONValue::decodeDate(const JSONValue& value) {
    if (const auto* seconds = value.as<double>()) {
        return Date(*seconds);
    }
    if (const auto* text = value.as<std::string>()) {
        return Date::fromISO8601(*text);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> JSONValue::decodeBytes(const JSONValue& value) {
    if (const auto* text = value.as<std::string>()) {
        return base64Decoded(*text);
    }
    return std::nullopt;
}

JSONValue JSONValue::encodeDate(const Date& date) {
    return JSONValue(date.iso8601());
}

JSONValue JSONValue::encodeBytes(const std::vector<std::uint8_t>& bytes) {
    return JSONValue(base64Encoded(bytes));
}

} // namespace orvane
