/*
 * Reads the texts and numbers a desktop keeps its preference in, and combines them into one
 * dark-or-light answer. Each reader maps what it does not recognise to no preference, which lets
 * firstPreference pass over it to the next source. paintsDark ranks the user's choice above the
 * desktop's preference, and that above the platform palette.
 */
#include "OrvaneApp/Desktop/ColourScheme.hpp"

#include "Platform/AsciiCase.hpp"
#include "Platform/ShellWord.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <string>

namespace orvane {
namespace {

// The text without the blanks and the single quotes around a printed GVariant string.
std::string unquoted(std::string_view printed) {
    return platform::unquoted(platform::trimmed(printed));
}

} // namespace

std::string_view storedText(AppearanceChoice choice) {
    switch (choice) {
    case AppearanceChoice::light:
        return "light";
    case AppearanceChoice::dark:
        return "dark";
    case AppearanceChoice::system:
        break;
    }
    return "system";
}

AppearanceChoice appearanceChoiceFrom(std::string_view stored) {
    // Comparing against storedText keeps reading and writing in step; the match is exact,
    // including case.
    for (const AppearanceChoice choice : allAppearanceChoices) {
        if (storedText(choice) == stored) {
            return choice;
        }
    }
    return AppearanceChoice::system;
}

ColourScheme portalColourScheme(std::uint32_t value) {
    switch (value) {
    case 1:
        return ColourScheme::preferDark;
    case 2:
        return ColourScheme::preferLight;
    default:
        return ColourScheme::noPreference;
    }
}

ColourScheme gnomeColourScheme(std::string_view printed) {
    const std::string value = unquoted(printed);
    if (value == "prefer-dark") {
        return ColourScheme::preferDark;
    }
    if (value == "prefer-light") {
        return ColourScheme::preferLight;
    }
    return ColourScheme::noPreference;
}

ColourScheme gtkThemeColourScheme(std::string_view printed) {
    const std::string value = unquoted(printed);
    constexpr std::string_view suffix = "-dark";
    // A bare "-dark" has nothing before the suffix and says nothing. The check also keeps the
    // subtraction below from wrapping round for shorter names.
    if (value.size() <= suffix.size()) {
        return ColourScheme::noPreference;
    }
    const std::string ending =
        platform::asciiLowercased(value.substr(value.size() - suffix.size()));
    return ending == suffix ? ColourScheme::preferDark : ColourScheme::noPreference;
}

// The result is a view into `listing`, so the listing's text must outlive it. The first line with
// the key wins, whatever its schema.
std::optional<std::string_view> listedValue(std::string_view listing, std::string_view key) {
    while (!listing.empty()) {
        const std::size_t end = std::min(listing.find('\n'), listing.size());
        const std::string_view line = listing.substr(0, end);
        // The last line may lack a newline; the limit then empties the listing and ends the loop.
        listing.remove_prefix(std::min(end + 1, listing.size()));
        const std::size_t afterSchema = line.find(' ');
        if (afterSchema == std::string_view::npos) {
            continue;
        }
        const std::string_view rest = line.substr(afterSchema + 1);
        // The blank after the key rules out longer keys that start alike: "color" does not match
        // "color-scheme 'prefer-dark'", while "color-scheme" does and gives "'prefer-dark'",
        // quotes included.
        if (rest.starts_with(key) && rest.size() > key.size() && rest[key.size()] == ' ') {
            return rest.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

ColourScheme firstPreference(std::initializer_list<ColourScheme> sources) {
    for (const ColourScheme source : sources) {
        if (source != ColourScheme::noPreference) {
            return source;
        }
    }
    return ColourScheme::noPreference;
}

bool paintsDark(AppearanceChoice choice, ColourScheme desktop, bool platformPaletteDark) {
    switch (choice) {
    case AppearanceChoice::light:
        return false;
    case AppearanceChoice::dark:
        return true;
    case AppearanceChoice::system:
        break;
    }
    switch (desktop) {
    case ColourScheme::preferDark:
        return true;
    case ColourScheme::preferLight:
        return false;
    case ColourScheme::noPreference:
        break;
    }
    return platformPaletteDark;
}

} // namespace orvane
