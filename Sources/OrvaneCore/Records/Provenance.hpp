/*
 * Names the sources a number can come from and maps them to and from their JSON texts. The list of
 * cases, the lookups and the converters all draw on one compile-time table.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// Where a measured number came from.
enum class Provenance {
    publicAPI,
    ioRegistry,
    undocumentedSMC,
    undocumentedHID,
    cliTool,
    derived,
    estimated,
};

// Seven rows for the seven sources; a source added to the enum needs a row here and a larger size.
inline constexpr EnumText::Table<Provenance, 7> provenanceTexts{{
    {Provenance::publicAPI, "publicAPI"},
    {Provenance::ioRegistry, "ioRegistry"},
    {Provenance::undocumentedSMC, "undocumentedSMC"},
    {Provenance::undocumentedHID, "undocumentedHID"},
    {Provenance::cliTool, "cliTool"},
    {Provenance::derived, "derived"},
    {Provenance::estimated, "estimated"},
}};

inline constexpr auto allProvenances = EnumText::cases(provenanceTexts);

constexpr std::string_view rawValue(Provenance provenance) {
    return EnumText::text(provenanceTexts, provenance);
}

// The match is made on the raw text, and a text without a row gives an empty optional instead of a
// default source.
constexpr std::optional<Provenance> provenance(std::string_view text) {
    return EnumText::find(provenanceTexts, text);
}

inline JSONValue toJSON(Provenance provenance) {
    return JSONValue(rawValue(provenance));
}

inline Provenance fromJSON(const JSONValue& value, std::type_identity<Provenance>) {
    return EnumText::decode(provenanceTexts, value, "provenance");
}

} // namespace orvane
