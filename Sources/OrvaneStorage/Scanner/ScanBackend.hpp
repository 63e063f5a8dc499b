#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How directories are read. The texts are what scan summaries report as the method; the
// bulk method is backed here by getdents64 and statx, under the name the summaries use.
enum class ScanBackend {
    bulk, // many entries per call, with fallbacks
    stat, // one directory stream read and one stat per name
};

inline constexpr EnumText::Table<ScanBackend, 2> scanBackendTexts{{
    {ScanBackend::bulk, "getattrlistbulk"},
    {ScanBackend::stat, "readdir+fstatat"},
}};

inline constexpr auto allScanBackends = EnumText::cases(scanBackendTexts);

constexpr std::string_view rawValue(ScanBackend backend) {
    return EnumText::text(scanBackendTexts, backend);
}

constexpr std::optional<ScanBackend> scanBackend(std::string_view text) {
    return EnumText::find(scanBackendTexts, text);
}

inline JSONValue toJSON(ScanBackend backend) {
    return JSONValue(rawValue(backend));
}

inline ScanBackend fromJSON(const JSONValue& value, std::type_identity<ScanBackend>) {
    return EnumText::decode(scanBackendTexts, value, "scan backend");
}

} // namespace orvane
