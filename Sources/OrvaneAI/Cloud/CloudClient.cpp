/*
 * Prepares cleanup items for a cloud model, posts them as one chat request and sorts the answer
 * back into one slot per item. classify drives the path: it resolves the endpoint, strips and
 * redacts the items, builds the provider's body, and passes it to post, which checks the token
 * limit, reads the key, sends, meters and extracts the text for parseBatch. The member "i" ties
 * the two ends together: it is written into each item, requested in the instruction and read back
 * from the answer. Problems with the whole request throw a CloudError, while a bad element only
 * leaves its slot empty.
 */
#include "OrvaneAI/Cloud/CloudClient.hpp"

#include "OrvaneAI/Cloud/CloudError.hpp"
#include "OrvaneAI/Cloud/Internal/HTTPPost.hpp"
#include "OrvaneAI/Output/OutputParser.hpp"
#include "OrvaneCore/Application/Brand.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/Trim.hpp"

#include <array>
#include <cmath>
#include <curl/curl.h>
#include <memory>
#include <openssl/crypto.h>
#include <utility>

namespace orvane {

namespace {

// Entries must be lower case, since only the member's name is lowered before the comparison. Whole
// names are compared: "Serial_Number" is dropped, "user_id" is kept. The array size must equal the
// number of entries, because spare elements would be empty names that match an empty key.
constexpr std::array<std::string_view, 18> sensitiveKeys{
    "serial",    "serial_number", "hardware_uuid", "uuid",     "udid",      "hostname",
    "host_name", "computer_name", "user",          "username", "user_name", "mac_address",
    "ip",        "ip_address",    "ssid",          "bssid",    "email",     "apple_id",
};
constexpr std::array<std::string_view, 4> contentKeys{"content", "sample", "text_sample",
                                                      "preview"};

// This wording has to agree with the code: cleanupItems supplies "i", and parseBatch looks for one
// array and reads "i" from its elements.
constexpr std::string_view batchInstruction =
    "You receive a JSON array of items, each with an index \"i\". Answer with ONLY a JSON array: "
    "one object per item, in the same order, each with the keys i, category, risk, action, "
    "confidence, reason, consequence as described above.";

// Keys are compared lower-cased; only ASCII letters can match a name of the sets.
using platform::asciiLowercased;

// Copies the value without the listed members, descending through objects and arrays. A listed
// member goes with everything below it. Only names are looked at: a string under an unlisted name
// is copied unchanged, which leaves such text to the redactor in cleanupItems.
template <std::size_t Count>
JSONValue withoutKeys(const JSONValue& value, const std::array<std::string_view, Count>& keys) {
    if (const auto* members = value.objectValue()) {
        JSONValue::Object kept;
        for (const auto& [name, member] : *members) {
            const std::string lowered = asciiLowercased(name);
            bool listed = false;
            for (const auto key : keys) {
                listed = listed || lowered == key;
            }
            if (!listed) {
                kept.emplace(name, withoutKeys(member, keys));
            }
        }
        return JSONValue(std::move(kept));
    }
    if (const auto* elements = value.arrayValue()) {
        JSONValue::Array kept;
        kept.reserve(elements->size());
        for (const auto& element : *elements) {
            kept.push_back(withoutKeys(element, keys));
        }
        return JSONValue(std::move(kept));
    }
    return value;
}

struct URLFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Owns a string that curl allocated, which has to be released with curl_free, a call that accepts
// null. It must not be copied, as two copies would free the same pointer.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
    std::string string() const { return text ? std::string(text) : std::string(); }
};

// A part that the URL does not have makes curl return an error code, so absent and unreadable
// parts both come back as none.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    CurlText value;
    if (curl_url_get(url, part, &value.text, 0) != CURLUE_OK || value.text == nullptr) {
        return std::nullopt;
    }
    return value.string();
}

// A whole number from a provider's answer, or none when it is not a finite number; values
// beyond the 64-bit range stop at its bounds.
std::optional<double> finiteNumber(const JSONValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto number = value->numberValue();
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    // Only the fraction is dropped here, 2.9 becoming 2. The 64-bit bounds are applied by
    // tokensUsed through saturatingInt64, and parseBatch checks the number against its slot count.
    return std::trunc(*number);
}

// Wipes the text when it goes out of scope.
struct WipedText {
    std::string text;
    // OPENSSL_cleanse is used because a plain memset just before destruction may be optimised
    // away.
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

} // namespace

CloudClient::CloudClient(CloudConfiguration configuration, SecretStore keychain, Redactor redactor,
                         std::shared_ptr<CloudUsageMeter> meter, Clock clock)
    : configuration_(std::move(configuration)), keychain_(std::move(keychain)),
      redactor_(std::move(redactor)), meter_(std::move(meter)), clock_(std::move(clock)) {}

// The comparison is strict: with a limit of 1000, 999 used tokens are within it and 1000 are not.
// A limit of 0 or less means none. post makes the same test, so a change has to be made in both
// places.
bool CloudClient::withinLimit() const {
    if (configuration_.tokenLimit <= 0 || !meter_) {
        return true;
    }
    return meter_->used(configuration_.limitPeriod, clock_()) < configuration_.tokenLimit;
}

std::string CloudClient::resolveEndpoint(std::string_view endpoint) {
    const std::string text(platform::trimmed(endpoint));
    std::unique_ptr<CURLU, URLFree> url(curl_url());
    if (!url || text.empty() ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        throw CloudError::invalidEndpoint("not a URL");
    }
    std::string host = urlPart(url.get(), CURLUPART_HOST).value_or("");
    if (host.empty()) {
        throw CloudError::invalidEndpoint("not a URL");
    }
    // curl returns an IPv6 host in brackets; "[::1]" has to become "::1" to match the loopback
    // name below.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // These exact names are the only hosts allowed plain HTTP. They are compared as text and not
    // looked up, so another name that leads to this machine still needs HTTPS.
    const bool local = host == "localhost" || host == "127.0.0.1" || host == "::1";
    const auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    if (!scheme || !(*scheme == "https" || (*scheme == "http" && local))) {
        throw CloudError::invalidEndpoint(
            "HTTPS is required (plain HTTP is only allowed for localhost)");
    }
    if (urlPart(url.get(), CURLUPART_USER) || urlPart(url.get(), CURLUPART_PASSWORD)) {
        throw CloudError::invalidEndpoint("credentials in the URL are not allowed");
    }
    // Trailing slashes go first so that the suffix test sees the real end: "/v1/" becomes "/v1"
    // and then "/v1/chat/completions", while "/v1/messages/" is recognised as already complete.
    std::string path = urlPart(url.get(), CURLUPART_PATH).value_or("");
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (!path.ends_with("/chat/completions") && !path.ends_with("/v1/messages")) {
        path += "/chat/completions";
    }
    // A null value removes the fragment. A query string is left as it was given.
    if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
        throw CloudError::invalidEndpoint("not a URL");
    }
    const auto resolved = urlPart(url.get(), CURLUPART_URL);
    if (!resolved) {
        throw CloudError::invalidEndpoint("not a URL");
    }
    return *resolved;
}

// Deriving the account from the host means that switching to another host looks up another key,
// unless the configuration names an account. Storing, removing and reading all go through here, so
// a change to this rule would leave keys already stored under the old name unfound.
std::string CloudClient::keyAccount() const {
    if (configuration_.keyAccount) {
        return *configuration_.keyAccount;
    }
    try {
        const std::string resolved = resolveEndpoint(configuration_.endpoint);
        std::unique_ptr<CURLU, URLFree> url(curl_url());
        if (url && curl_url_set(url.get(), CURLUPART_URL, resolved.c_str(),
                                CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
            if (auto host = urlPart(url.get(), CURLUPART_HOST); host && !host->empty()) {
                return *host;
            }
        }
    } catch (const CloudError&) {
        // An endpoint that does not resolve keeps its key under the default account.
    }
    return "default";
}

void CloudClient::storeAPIKey(const std::string& key) const {
    keychain_.set(key, keyAccount());
}

// Failures are swallowed, so a return does not prove that the key is gone; hasAPIKey can be asked
// afterwards.
void CloudClient::removeAPIKey() const noexcept {
    try {
        keychain_.remove(keyAccount());
    } catch (...) {
    }
}

bool CloudClient::hasAPIKey() const noexcept {
    try {
        auto key = keychain_.get(keyAccount());
        if (!key) {
            return false;
        }
        // The key was read only to learn whether it exists, so this copy is wiped at once.
        OPENSSL_cleanse(key->data(), key->size());
        return true;
    } catch (...) {
        return false;
    }
}

JSONValue CloudClient::stripSensitiveKeys(const JSONValue& value) {
    return withoutKeys(value, sensitiveKeys);
}

JSONValue CloudClient::stripContent(const JSONValue& value) {
    return withoutKeys(value, contentKeys);
}

// Order matters in the result: element k must describe items[k], because the index is what the
// answer is matched by. Members are dropped by name first, and the redactor then works on the text
// that remains.
std::vector<JSONValue> CloudClient::cleanupItems(const std::vector<JSONValue>& items) const {
    std::vector<JSONValue> prepared;
    prepared.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        JSONValue item = redactor_.json(stripSensitiveKeys(stripContent(items[index])),
                                        Redactor::PathMode::homeRelative);
        // An item that is not an object becomes an object holding only "i", so the batch keeps its
        // length and later indexes do not shift.
        JSONValue::Object members;
        if (const auto* object = item.objectValue()) {
            members = *object;
        }
        // Overwrites any "i" the item brought along; keeping that one could send the answer to
        // another item's slot.
        members.insert_or_assign("i", JSONValue(static_cast<double>(index)));
        prepared.emplace_back(std::move(members));
    }
    return prepared;
}

// Takes the first system message of the classify prompt. The "{}" only fills the item placeholder,
// since the real items travel in the user message that requestBody builds. Without a system
// message the batch instruction stands alone after two line breaks.
std::string CloudClient::systemText(const PromptLibrary& prompts) {
    std::string system;
    for (const auto& message : prompts.messages(AssistantTask::classify, {{"item", "{}"}})) {
        if (message.role == ChatMessage::Role::system) {
            system = message.content;
            break;
        }
    }
    return Brand::scrub(system) + "\n\n" + std::string(batchInstruction);
}

// The items go in as one string, so their JSON is escaped inside the body's JSON. The providers
// differ in where the system text goes, a top-level member for anthropic and the first message for
// the others, and in the name of the token limit.
std::string CloudClient::requestBody(const std::string& system,
                                     const std::string& itemsText) const {
    const JSONValue userMessage = JSONValue::object({{"role", "user"}, {"content", itemsText}});
    const JSONValue systemMessage = JSONValue::object({{"role", "system"}, {"content", system}});
    JSONValue body;
    switch (configuration_.provider) {
    case CloudProvider::anthropic:
        body = JSONValue::object({{"model", configuration_.model},
                                  {"max_tokens", 16000},
                                  {"system", system},
                                  {"messages", JSONValue::array({userMessage})},
                                  {"fallbacks", "default"}});
        break;
    case CloudProvider::openai:
        body = JSONValue::object({{"model", configuration_.model},
                                  {"max_completion_tokens", 8000},
                                  {"stream", false},
                                  {"messages", JSONValue::array({systemMessage, userMessage})}});
        break;
    case CloudProvider::gemini:
    case CloudProvider::custom:
        body = JSONValue::object({{"model", configuration_.model},
                                  {"temperature", 0},
                                  {"max_tokens", 8000},
                                  {"stream", false},
                                  {"messages", JSONValue::array({systemMessage, userMessage})}});
        break;
    }
    return body.serialized();
}

std::vector<std::optional<ModelClassification>>
CloudClient::classify(const std::vector<JSONValue>& items, const PromptLibrary& prompts,
                      bool enabled, std::stop_token stop) const {
    // Checked before anything else, so a disabled client throws even for an empty batch; an
    // enabled one returns an empty result for it without looking at the endpoint, model or key.
    if (!enabled) {
        throw CloudError::disabled();
    }
    if (items.empty()) {
        return {};
    }
    const std::string endpoint = resolveEndpoint(configuration_.endpoint);
    if (configuration_.model.empty()) {
        throw CloudError::missingModel();
    }
    const std::string itemsText = JSONValue::from(cleanupItems(items)).serialized();
    const std::string body = requestBody(systemText(prompts), itemsText);
    // 120 seconds is a floor: a configured 60 becomes 120, and 300 stays 300.
    const double timeout = configuration_.timeout > 120 ? configuration_.timeout : 120;
    return parseBatch(post(endpoint, body, timeout, std::move(stop)), items.size());
}

// Each check comes before the work it can spare: the limit is tested before the key is read, and
// the key before a connection is made. Usage is recorded only after the answer, so a request that
// starts just below the limit can end above it.
std::string CloudClient::post(const std::string& endpoint, const std::string& body, double timeout,
                              std::stop_token stop) const {
    if (configuration_.tokenLimit > 0 && meter_ &&
        meter_->used(configuration_.limitPeriod, clock_()) >= configuration_.tokenLimit) {
        throw CloudError::limitReached(configuration_.tokenLimit, configuration_.limitPeriod);
    }
    WipedText key;
    // A secret store that fails is reported like a key that is not there.
    try {
        key.text = keychain_.get(keyAccount()).value_or("");
    } catch (...) {
        throw CloudError::missingAPIKey();
    }
    if (key.text.empty()) {
        throw CloudError::missingAPIKey();
    }

    std::vector<std::string> headers{"Content-Type: application/json"};
    if (configuration_.provider == CloudProvider::anthropic) {
        headers.push_back("x-api-key: " + key.text);
        headers.emplace_back("anthropic-version: 2026-10-21");
        headers.emplace_back("anthropic-beta: server-side-fallback-2026-07-01");
    } else {
        // The header lines hold further copies of the key, which WipedText does not cover; this is
        // why both ways out of the request below wipe them.
        headers.push_back("Authorization: Bearer " + key.text);
    }
    headers.emplace_back("User-Agent: Kestrin");

    HTTPPostResult response;
    try {
        response =
            httpPost(endpoint, headers, body, timeout, maximumResponseBytes, std::move(stop));
    } catch (...) {
        for (auto& line : headers) {
            OPENSSL_cleanse(line.data(), line.size());
        }
        throw;
    }
    for (auto& line : headers) {
        OPENSSL_cleanse(line.data(), line.size());
    }

    // HTTP status codes start at 100, so a lower number means that no usable status line arrived.
    if (response.status < 100) {
        throw CloudError::invalidResponse();
    }
    // The status is judged before the size, so an error answer with an oversized body is still
    // reported by its status. Other 2xx codes count as errors too.
    if (response.status != 200) {
        throw CloudError::http(response.status);
    }
    if (response.bodyTooLarge) {
        throw CloudError::invalidResponse();
    }
    JSONValue decoded;
    try {
        decoded = JSONValue::parse(response.body);
    } catch (const std::exception&) {
        throw CloudError::invalidResponse();
    }
    // Recorded before the text is extracted, so a refusal or an answer without text still counts
    // towards the limit.
    if (meter_) {
        const auto counted = tokensUsed(decoded);
        // Without usage figures the count is estimated at four bytes per token over both bodies:
        // 3000 bytes sent and 1000 received count as 1000 tokens.
        const std::int64_t tokens =
            counted ? *counted
                    : static_cast<std::int64_t>((body.size() + response.body.size()) / 4);
        meter_->record(tokens, clock_());
    }
    return answerText(decoded, configuration_.provider);
}

std::optional<std::int64_t> CloudClient::tokensUsed(const JSONValue& body) {
    const JSONValue* usage = body["usage"];
    if (usage == nullptr) {
        return std::nullopt;
    }
    // A reported total wins over the parts, which would count the same tokens again if they were
    // added to it.
    if (const auto total = finiteNumber((*usage)["total_tokens"])) {
        return saturatingInt64(*total);
    }
    // Adds whichever parts are present, under either naming: 100 input, 50 output and 30 cache
    // read tokens give 180. Summing in double avoids integer overflow, and the result is clamped
    // only at the end.
    double sum = 0;
    for (const auto* key : {"input_tokens", "output_tokens", "cache_creation_input_tokens",
                            "cache_read_input_tokens", "prompt_tokens", "completion_tokens"}) {
        const JSONValue* member = (*usage)[key];
        if (const auto number = member ? member->numberValue() : std::nullopt;
            number && std::isfinite(*number)) {
            sum += *number;
        }
    }
    // A sum of zero counts as no figure, so that post falls back to its estimate. The negated test
    // also catches NaN.
    if (!(sum > 0) || !std::isfinite(sum)) {
        return std::nullopt;
    }
    return saturatingInt64(std::trunc(sum));
}

// Only the first choice is read in the chat completions form, and its content must be a string,
// though it may be empty. The anthropic form has a list of blocks instead and must yield some
// text.
std::string CloudClient::answerText(const JSONValue& body, CloudProvider provider) {
    if (provider != CloudProvider::anthropic) {
        const JSONValue* choices = body["choices"];
        const auto* list = choices ? choices->arrayValue() : nullptr;
        if (list == nullptr || list->empty()) {
            throw CloudError::invalidResponse();
        }
        const JSONValue* message = list->front()["message"];
        const JSONValue* content = message ? (*message)["content"] : nullptr;
        const std::string* text = content ? content->stringValue() : nullptr;
        if (text == nullptr) {
            throw CloudError::invalidResponse();
        }
        return *text;
    }
    const JSONValue* stopReason = body["stop_reason"];
    // Tested before the content, so that a refusal without text is reported as refused and not as
    // an invalid response. A missing category gives an empty one.
    if (const std::string* reason = stopReason ? stopReason->stringValue() : nullptr;
        reason && *reason == "refusal") {
        const JSONValue* details = body["stop_details"];
        const JSONValue* category = details ? (*details)["category"] : nullptr;
        const std::string* categoryText = category ? category->stringValue() : nullptr;
        throw CloudError::refused(categoryText ? *categoryText : "");
    }
    std::string joined;
    const JSONValue* content = body["content"];
    if (const auto* blocks = content ? content->arrayValue() : nullptr) {
        for (const auto& block : *blocks) {
            const JSONValue* type = block["type"];
            const std::string* typeText = type ? type->stringValue() : nullptr;
            const JSONValue* text = block["text"];
            const std::string* textValue = text ? text->stringValue() : nullptr;
            // Blocks of other types are skipped, and the text blocks are joined without a
            // separator because the JSON array may be split across them.
            if (typeText && *typeText == "text" && textValue) {
                joined += *textValue;
            }
        }
    }
    if (joined.empty()) {
        throw CloudError::invalidResponse();
    }
    return joined;
}

std::vector<std::optional<ModelClassification>> CloudClient::parseBatch(std::string_view answer,
                                                                        std::size_t count) {
    std::vector<std::optional<ModelClassification>> slots(count);
    // Cuts from the first "[" to the last "]", which drops prose or code fences around the array.
    // Brackets within that prose widen the cut, and if the parse then fails all slots stay empty.
    const auto first = answer.find('[');
    const auto last = answer.rfind(']');
    if (first == std::string_view::npos || last == std::string_view::npos || last <= first) {
        return slots;
    }
    JSONValue parsed;
    try {
        parsed = JSONValue::parse(answer.substr(first, last - first + 1));
    } catch (const std::exception&) {
        return slots;
    }
    const auto* elements = parsed.arrayValue();
    if (elements == nullptr) {
        return slots;
    }
    for (std::size_t position = 0; position < elements->size(); ++position) {
        const JSONValue& element = (*elements)[position];
        // The element's position stands in when "i" is missing or not a number. With "i" present
        // the order does not matter: an element with "i" 2 fills slot 2 wherever it stands.
        double target = static_cast<double>(position);
        if (const auto index = finiteNumber(element["i"])) {
            target = *index;
        } else if (const JSONValue* raw = element["i"]; raw && raw->numberValue()) {
            continue; // not finite: no slot
        }
        // Compared as doubles before the cast, because converting a negative or too large double
        // to size_t is undefined. With 3 items, index 3 is skipped.
        if (target < 0 || target >= static_cast<double>(count)) {
            continue;
        }
        try {
            // When an index occurs twice the later element wins, but only if it parses: a throw
            // happens before the assignment, so the earlier verdict stays.
            slots[static_cast<std::size_t>(target)] =
                OutputParser::classification(element.serialized());
        } catch (const std::exception&) {
            // This element stays unanswered; the others still count.
        }
    }
    return slots;
}

} // namespace orvane
