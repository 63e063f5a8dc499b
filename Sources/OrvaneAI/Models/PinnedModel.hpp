#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// The one local model a build pins: where to fetch it, its exact size and SHA-256 digest, and
// what it needs of the machine. Read from the embedded "pinned-model" resource.
struct PinnedModel {
    std::string name;
    std::string version;
    std::string url;
    // 64 hexadecimal digits; lower-cased when read from JSON.
    std::string sha256;
    std::int64_t sizeBytes = 0;
    std::string license;
    std::string baseModel;
    std::int64_t protocolVersion = 0;
    // 0: no requirement.
    std::uint64_t minRAMBytes = 0;

    // The description this build carries, or none (no resource, or one that does not decode).
    static std::optional<PinnedModel> bundled();
    // The description in `json`, or none. Never throws.
    static std::optional<PinnedModel> fromResource(std::string_view json);

    // The first rule broken, in order: host, HTTPS (plain HTTP only for localhost and
    // 127.0.0.1 when allowed), digest form, size, name and version; none when valid.
    std::optional<std::string> validationError(bool allowInsecureLocalhost) const;

    // Sanitised name, "-", sanitised version, ".gguf": every character that is not a letter
    // or number of any script, ".", "-" or "_" becomes "_".
    std::string fileName() const;

    friend bool operator==(const PinnedModel&, const PinnedModel&) = default;
};

// Snake-case keys, all nine written.
JSONValue toJSON(const PinnedModel& model);
// Every key but "min_ram_bytes" required; the digest lower-cased. Throws JSONDecodingError.
PinnedModel fromJSON(const JSONValue& json, std::type_identity<PinnedModel>);

// The host and scheme of a URL, as the model checks need them.
struct URLParts {
    std::string scheme;
    std::string host;
    static std::optional<URLParts> of(const std::string& url);
};

} // namespace orvane
