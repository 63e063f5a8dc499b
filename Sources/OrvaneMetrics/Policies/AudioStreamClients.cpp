/*
 * Asks the sound server's command-line tools which processes have open streams. The list function
 * tries pw-dump first and parses its JSON; if that yields no process, it runs pactl for playback
 * and recording streams and parses the text. Both parsers look for the same process property and
 * pass its value through the processID helpers, so only positive 32-bit ids get out. Output that
 * cannot be used leads to fewer or no ids, not to an error.
 */
#include "OrvaneMetrics/Policies/AudioStreamClients.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "Platform/WholeNumber.hpp"

#include <cmath>

namespace orvane::AudioStreamClients {
namespace {

constexpr const char* pwDump = "/usr/bin/pw-dump";
constexpr const char* pactl = "/usr/bin/pactl";
// The servers answer at once; a hung one must not hold a policy request.
constexpr double toolTimeout = 2;
constexpr std::string_view processKey = "application.process.id";

// Zero and negative numbers are dropped, as no client process has such an id.
std::optional<std::int32_t> processID(std::string_view text) {
    const auto pid = platform::wholeNumber<std::int32_t>(text);
    return pid && *pid >= 1 ? pid : std::nullopt;
}

// pw-dump writes the property as a number, older versions as text.
std::optional<std::int32_t> processID(const JSONValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* text = value->stringValue()) {
        return processID(*text);
    }
    const auto number = value->numberValue();
    // The range is checked before the cast, since converting a double that does not fit is
    // undefined. 4321.0 is accepted as 4321, while 4321.5 and 0 are refused.
    if (!number || *number < 1 || *number > 2147483647.0 || std::trunc(*number) != *number) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

} // namespace

std::set<std::int32_t> fromPipeWireDump(std::string_view json) {
    std::set<std::int32_t> pids;
    try {
        const auto document = JSONValue::parse(json);
        const auto* objects = document.arrayValue();
        if (objects == nullptr) {
            return pids;
        }
        for (const auto& object : *objects) {
            const auto* type = object["type"];
            const auto* info = object["info"];
            const auto* props = info ? (*info)["props"] : nullptr;
            const auto* mediaClass = props ? (*props)["media.class"] : nullptr;
            // Only nodes whose class starts with "Stream/", such as "Stream/Output/Audio", belong
            // to a client; a device node such as "Audio/Sink" is skipped. Each pointer is tested
            // before it is followed, so the order of these conditions matters.
            if (type == nullptr || type->stringValue() == nullptr ||
                *type->stringValue() != "PipeWire:Interface:Node" || mediaClass == nullptr ||
                mediaClass->stringValue() == nullptr ||
                !mediaClass->stringValue()->starts_with("Stream/")) {
                continue;
            }
            if (auto pid = processID((*props)[processKey])) {
                pids.insert(*pid);
            }
        }
    } catch (const std::exception&) {
        // A dump that does not parse gives an empty set, which makes list turn to pactl.
        return {};
    }
    return pids;
}

std::set<std::int32_t> fromPulseList(std::string_view text) {
    std::set<std::int32_t> pids;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's end; start then lies past the size and
        // the loop stops.
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        start = end + 1;
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            continue;
        }
        line.remove_prefix(first);
        if (!line.starts_with(processKey)) {
            continue;
        }
        line.remove_prefix(processKey.size());
        const auto open = line.find('"');
        const auto close = line.rfind('"');
        // Nothing but blanks and an equals sign may stand before the first quote, which also rules
        // out longer keys that merely begin with this one. For ` = "4321"` the quotes are at 3 and
        // 8, so four characters from 4 are taken. With no quote or a single one, both searches
        // agree and the line is skipped.
        if (line.find_first_not_of(" =") != open || open == close) {
            continue;
        }
        if (auto pid = processID(line.substr(open + 1, close - open - 1))) {
            pids.insert(*pid);
        }
    }
    return pids;
}

std::set<std::int32_t> list(const PowerHistory::ToolRunner& run) {
    if (auto dump = run(pwDump, {}, toolTimeout); dump && dump->status == 0 && !dump->timedOut) {
        auto pids = fromPipeWireDump(dump->output);
        // An empty result is not taken as final, because pactl may still report streams.
        if (!pids.empty()) {
            return pids;
        }
    }
    std::set<std::int32_t> pids;
    // Playback and recording are listed by separate runs; if one fails or times out, the other's
    // ids are still returned.
    for (const char* kind : {"sink-inputs", "source-outputs"}) {
        if (auto listing = run(pactl, {"list", kind}, toolTimeout);
            listing && listing->status == 0 && !listing->timedOut) {
            pids.merge(fromPulseList(listing->output));
        }
    }
    return pids;
}

} // namespace orvane::AudioStreamClients
