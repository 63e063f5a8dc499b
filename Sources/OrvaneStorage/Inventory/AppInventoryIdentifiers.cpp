/*
 * Judges texts that name applications or their folders: whether a text has the shape of a
 * reverse-DNS identifier, which installed applications share a maker's word with a folder's name,
 * and which identifier a container's metadata records. The maker search lower-cases the folder,
 * the names and the identifiers alike and then compares whole words. The word tables are constant,
 * so calls do not affect one another.
 */
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"

#include <algorithm>
#include <array>

namespace orvane {

namespace {

constexpr std::size_t longestBundleID = 120;

// Searched with a lower-cased label, so entries must be lower case. The size is written out: an
// entry added without raising it does not compile, and a size too large would leave empty views at
// the end.
constexpr std::array<std::string_view, 47> acceptedFirstLabels{
    "com", "org", "net",   "io",   "dev",      "app",    "co",          "ai",  "us", "de",
    "uk",  "me",  "group", "ltd",  "eu",       "fr",     "jp",          "ch",  "at", "nl",
    "se",  "it",  "tv",    "cc",   "xyz",      "info",   "edu",         "gov", "ru", "cn",
    "hu",  "pl",  "es",    "ca",   "au",       "in",     "br",          "sh",  "so", "to",
    "is",  "be",  "pro",   "tech", "software", "studio", "maccatalyst",
};

// Splits at ".", "-" and "_", empty words dropped.
std::vector<std::string> identifierWords(std::string_view identifier) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : identifier) {
        if (c == '.' || c == '-' || c == '_') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                // A moved-from string holds an unspecified value, so it is cleared before the next
                // word is collected.
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

bool AppInventory::looksLikeBundleID(std::string_view text) {
    // Every character must be one ASCII letter, digit, ".", "-" or "_", so a byte count is a
    // character count for any text that passes.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
    // The limit is inclusive: 120 bytes pass, 121 do not. An empty text gets past this test, since
    // `all_of` holds for no characters, and is refused below for its single label.
    if (!plain || text.size() > longestBundleID) {
        return false;
    }
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        // "com.acme.tool" is cut at starts 0, 4 and 9. After the last dot the length is npos,
        // which `substr` shortens to the rest; a trailing dot puts `start` at the text's size,
        // which `substr` allows and answers with an empty label.
        labels.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (labels.size() < 3) {
        return false;
    }
    // The count alone would let "com..tool" through: it has three labels, but the middle one is
    // empty.
    if (std::any_of(labels.begin(), labels.end(), [](std::string_view l) { return l.empty(); })) {
        return false;
    }
    // Letter case does not matter here, so "COM.Acme.Tool" passes as well.
    const std::string first = lowercased(labels.front());
    return std::find(acceptedFirstLabels.begin(), acceptedFirstLabels.end(), first) !=
           acceptedFirstLabels.end();
}

// The last words are desktop projects whose reverse-DNS prefix (org.gnome, org.freedesktop, …)
// many unrelated applications share: their folders are the desktop's, no one maker's.
const std::set<std::string, std::less<>>& AppInventory::vendorStopWords() {
    // Built on the first call and shared by reference afterwards. `vendorApps` looks up
    // lower-cased words, so an entry with a capital would never match.
    static const std::set<std::string, std::less<>> words{
        "data",     "support",  "application",  "applications", "app",      "apps",
        "software", "files",    "cache",        "caches",       "cloud",    "sync",
        "studio",   "media",    "music",        "photo",        "photos",   "video",
        "design",   "desktop",  "helper",       "helpers",      "update",   "updater",
        "service",  "services", "tools",        "tool",         "apple",    "inc",
        "ltd",      "llc",      "corp",         "corporation",  "the",      "group",
        "systems",  "system",   "technologies", "labs",         "code",     "games",
        "game",     "driver",   "drivers",      "plugins",      "plugin",   "shared",
        "common",   "gnome",    "freedesktop",  "xfce",         "cinnamon", "lxqt",
    };
    return words;
}

// Takes the first distinctive word of the folder's name as the maker; later words are not tried,
// even when that one matches nothing. The answer is absent rather than an empty list when there is
// no such word or no match.
std::optional<std::vector<InstalledApp>>
AppInventory::vendorApps(std::string_view folder, const std::vector<InstalledApp>& apps) {
    std::optional<std::string> maker;
    for (auto& word : InventoryText::nameWords(lowercased(folder))) {
        // Four characters, counted as code points.
        const auto characters = std::count_if(word.begin(), word.end(), [](char c) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "café"
            // has five bytes but four characters, so it is long enough.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        if (characters >= 4 && !vendorStopWords().contains(word)) {
            maker = std::move(word);
            break;
        }
    }
    if (!maker) {
        return std::nullopt;
    }
    std::vector<InstalledApp> matches;
    for (const auto& app : apps) {
        // Whole words are compared: "acme" matches "com.acme.tool" but not "com.acmesoft.tool".
        if (contains(InventoryText::nameWords(lowercased(app.name)), *maker) ||
            contains(identifierWords(lowercased(app.bundleID)), *maker)) {
            matches.push_back(app);
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    return matches;
}

// No property list, no such member and a member that is not a string all give an absent
// identifier.
std::optional<std::string> AppInventory::containerIdentifier(const std::string& containerPath) {
    const auto metadata =
        platform::readPropertyList(containerPath + "/.com.apple.containermanagerd.metadata.plist");
    if (!metadata) {
        return std::nullopt;
    }
    if (const auto* identifier = (*metadata)["MCMMetadataIdentifier"]) {
        if (const auto* text = identifier->as<std::string>()) {
            return *text;
        }
    }
    return std::nullopt;
}

} // namespace orvane
