/*
 * Turns settings already read as text or values into a motion choice, keeping "unknown" apart from
 * "off" throughout. The two parsers return nothing for text they cannot read, and reducesMotion()
 * lets nothing count as a wish.
 */
#include "OrvaneApp/Desktop/MotionPreference.hpp"

#include "Platform/Trim.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace orvane {

using platform::trimmed;

bool reducesMotion(std::optional<bool> animationsEnabled,
                   std::optional<double> animationDurationFactor) {
    // An empty optional does not equal false, so unknown animations are not taken as off. No
    // animation setting with factor 0 gives true; true with 0.5 gives false.
    return animationsEnabled == false || (animationDurationFactor && *animationDurationFactor <= 0);
}

std::optional<bool> printedBoolean(std::string_view printed) {
    const std::string_view value = trimmed(printed);
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    return std::nullopt;
}

std::optional<double> kdeAnimationDurationFactor(std::string_view kdeglobals) {
    constexpr std::string_view key = "AnimationDurationFactor";
    bool inKDE = false;
    std::optional<double> found;
    while (!kdeglobals.empty()) {
        // Without a final newline find() gives npos, and the minimum makes the rest of the text
        // the last line.
        const std::size_t end = std::min(kdeglobals.find('\n'), kdeglobals.size());
        const std::string_view line = trimmed(kdeglobals.substr(0, end));
        kdeglobals.remove_prefix(std::min(end + 1, kdeglobals.size()));
        if (line.starts_with('[')) {
            inKDE = line == "[KDE]";
            continue;
        }
        if (!inKDE || !line.starts_with(key)) {
            continue;
        }
        std::string_view rest = trimmed(line.substr(key.size()));
        // Turns away longer keys that merely begin with this one.
        if (!rest.starts_with('=')) {
            continue;
        }
        rest = trimmed(rest.substr(1));
        // std::from_chars for double is in GCC 12's library; the locale plays no part.
        double factor = 0;
        const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), factor);
        // The whole value must be a number: "0.5" is taken, "0.5x" is not. A later valid line
        // replaces an earlier one, while an invalid line changes nothing.
        if (error == std::errc() && next == rest.data() + rest.size() && std::isfinite(factor)) {
            found = factor;
        }
    }
    return found;
}

} // namespace orvane
