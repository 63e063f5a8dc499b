/*
 * Defines the states of a journal row and ties each to its text in one table. The database values
 * and the JSON form both go through that table, in either direction.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// Where one journalled item stands. A row in a final state (`rolledBack`, `failed`,
// `restored`, `purged`) is never changed again.
enum class QuarantineState {
    planned,
    committed,
    rolledBack,
    failed,
    restoring,
    restored,
    purging,
    purged,
};

// These texts are stored in q_items, and some also stand literally in the journal's SQL. Changing
// one would leave existing rows with a text that QuarantinedItem::decode reads as failed.
inline constexpr EnumText::Table<QuarantineState, 8> quarantineStateTexts{{
    {QuarantineState::planned, "planned"},
    {QuarantineState::committed, "committed"},
    {QuarantineState::rolledBack, "rolledBack"},
    {QuarantineState::failed, "failed"},
    {QuarantineState::restoring, "restoring"},
    {QuarantineState::restored, "restored"},
    {QuarantineState::purging, "purging"},
    {QuarantineState::purged, "purged"},
}};

inline constexpr auto allQuarantineStates = EnumText::cases(quarantineStateTexts);

constexpr std::string_view rawValue(QuarantineState state) {
    return EnumText::text(quarantineStateTexts, state);
}

// An unknown text gives no value, which leaves the choice of a fallback to the caller.
constexpr std::optional<QuarantineState> quarantineState(std::string_view text) {
    return EnumText::find(quarantineStateTexts, text);
}

// A committed row is not final, since it can still be restored or purged.
constexpr bool isFinal(QuarantineState state) {
    return state == QuarantineState::rolledBack || state == QuarantineState::failed ||
           state == QuarantineState::restored || state == QuarantineState::purged;
}

inline JSONValue toJSON(QuarantineState state) {
    return JSONValue(rawValue(state));
}

inline QuarantineState fromJSON(const JSONValue& value, std::type_identity<QuarantineState>) {
    return EnumText::decode(quarantineStateTexts, value, "quarantine state");
}

} // namespace orvane
