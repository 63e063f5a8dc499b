/*
 * Decodes a model description from JSON, checks its values and derives a file name from them.
 * Decoding rejects a description that lacks a required member or has an unparsable URL, while the
 * host, scheme, digest and size rules wait for a separate check, so a decoded model is not yet a
 * valid one. Both steps take URLs apart through the same libcurl helper.
 */
#include "OrvaneAI/Models/PinnedModel.hpp"

#include "OrvaneAI/Resources/AIResources.hpp"
#include "OrvaneAI/Text/Graphemes.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {

// Deleter for a unique_ptr, so the early return after a failed parse releases the curl handle too.
struct URLFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Curl allocates the component's text, so it is copied and then released with curl_free. A
// component the URL lacks makes curl report an error and comes back as none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string result(text);
    curl_free(text);
    return result;
}

bool isLetterOrNumber(UChar32 scalar) {
    const auto category = static_cast<UCharCategory>(u_charType(scalar));
    // u_isalpha covers letters only, so the three number categories are tested beside it; "²", for
    // instance, is kept as U_OTHER_NUMBER.
    return u_isalpha(scalar) || category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

// Whole characters are kept or replaced, so a letter with a combining accent stays.
std::string sanitised(const std::string& text) {
    std::string result;
    std::string rest = text;
    while (!rest.empty()) {
        const std::string character = graphemes::prefix(rest, 1);
        // An empty prefix would erase nothing from `rest` and keep the loop running for ever.
        if (character.empty()) {
            break;
        }
        rest.erase(0, character.size());
        const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(character);
        const UChar32 first = unicode.char32At(0);
        // The first code point decides for the whole character, while the punctuation must match
        // the character exactly. "a b/c" becomes "a_b_c".
        if (character == "." || character == "-" || character == "_" || isLetterOrNumber(first)) {
            result += character;
        } else {
            result += '_';
        }
    }
    return result;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::optional<URLParts> URLParts::of(const std::string& url) {
    std::unique_ptr<CURLU, URLFree> parsed(curl_url());
    // The flag lets curl parse schemes it does not support, so that validationError can reject
    // them by rule instead of seeing no URL at all.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    URLParts parts;
    parts.scheme = part(parsed.get(), CURLUPART_SCHEME).value_or("");
    parts.host = part(parsed.get(), CURLUPART_HOST).value_or("");
    return parts;
}

JSONValue toJSON(const PinnedModel& model) {
    return JSONValue::object({
        {"name", model.name},
        {"version", model.version},
        {"url", model.url},
        {"sha256", model.sha256},
        {"size_bytes", model.sizeBytes},
        {"license", model.license},
        {"base_model", model.baseModel},
        {"protocol_version", model.protocolVersion},
        {"min_ram_bytes", model.minRAMBytes},
    });
}

PinnedModel fromJSON(const JSONValue& json, std::type_identity<PinnedModel>) {
    PinnedModel model;
    model.name = json.requiredMember<std::string>("name");
    model.version = json.requiredMember<std::string>("version");
    model.url = json.requiredMember<std::string>("url");
    // Equality compares the digest as text, so without this two descriptions differing only in its
    // letter case would be unequal.
    model.sha256 = platform::asciiLowercased(json.requiredMember<std::string>("sha256"));
    model.sizeBytes = json.requiredMember<std::int64_t>("size_bytes");
    model.license = json.requiredMember<std::string>("license");
    model.baseModel = json.requiredMember<std::string>("base_model");
    model.protocolVersion = json.requiredMember<std::int64_t>("protocol_version");
    model.minRAMBytes = json.optionalMember<std::uint64_t>("min_ram_bytes").value_or(0);
    if (!URLParts::of(model.url)) {
        throw JSONDecodingError("The member \"url\" is not a URL.");
    }
    return model;
}

std::optional<PinnedModel> PinnedModel::fromResource(std::string_view json) {
    try {
        return JSONValue::parse(json).decode<PinnedModel>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PinnedModel> PinnedModel::bundled() {
    const auto resource = AIResources::pinnedModel();
    return resource ? fromResource(*resource) : std::nullopt;
}

std::optional<std::string> PinnedModel::validationError(bool allowInsecureLocalhost) const {
    const auto parts = URLParts::of(url);
    if (!parts || parts->host.empty()) {
        return "Model URL has no host";
    }
    // The local exception needs the flag, plain "http" and one of the two literal host texts;
    // another loopback spelling such as "::1" is refused.
    if (parts->scheme != "https" && !(allowInsecureLocalhost && parts->scheme == "http" &&
                                      (parts->host == "localhost" || parts->host == "127.0.0.1"))) {
        return "Model URL must use HTTPS";
    }
    // SHA-256 gives 32 bytes, two digits each. Both letter cases pass, because a model not read
    // from JSON may hold upper-case digits.
    if (sha256.size() != 64 || !std::all_of(sha256.begin(), sha256.end(), isHexDigit)) {
        return "Model checksum is not a SHA-256 digest";
    }
    if (sizeBytes <= 0) {
        return "Model size is missing";
    }
    if (name.empty() || version.empty()) {
        return "Model name/version missing";
    }
    return std::nullopt;
}

std::string PinnedModel::fileName() const {
    // Name "my model" and version "1.0" give "my_model-1.0.gguf". A slash in either becomes "_",
    // so the result holds no path separator.
    return sanitised(name) + "-" + sanitised(version) + ".gguf";
}

} // namespace orvane
