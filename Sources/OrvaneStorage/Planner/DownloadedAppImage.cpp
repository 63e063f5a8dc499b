/*
 * Decides from names alone whether a downloaded AppImage has an installed counterpart. A file name
 * is reduced to a key, and each application's name, last identifier part and installed package are
 * reduced to keys of the same form, so that a plain string comparison settles the match. Letter
 * case is changed for ASCII only, independent of the locale. No file is opened, and the functions
 * share nothing but constants.
 */
#include "OrvaneStorage/Planner/DownloadedAppImage.hpp"

#include <array>

namespace orvane::DownloadedAppImage {

namespace {

// Kept in lower case, since only the file name's letters are lowered before the comparison.
constexpr std::string_view suffix = ".appimage";

// Words that name a build's machine or system rather than the application.
constexpr std::array<std::string_view, 10> machineWords{
    "x86", "x64", "amd64", "arm64", "aarch64", "armhf", "i386", "i686", "linux", "universal"};

char lowered(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool isDigit(char letter) {
    return letter >= '0' && letter <= '9';
}

bool isSeparator(char letter) {
    return letter == '-' || letter == '_' || letter == ' ' || letter == '.';
}

// Lower case, with only ASCII letters and digits and every byte beyond ASCII kept.
std::string folded(std::string_view text) {
    std::string key;
    for (const char letter : text) {
        const char lower = lowered(letter);
        // The cast matters where `char` is signed: a byte beyond ASCII would be negative there and
        // would be dropped from the key.
        if ((lower >= 'a' && lower <= 'z') || isDigit(lower) ||
            static_cast<unsigned char>(lower) >= 0x80) {
            key += lower;
        }
    }
    return key;
}

// A word that begins a version: "1.5", "v2", "V10".
bool isVersion(std::string_view word) {
    // The word must not be empty, which the caller's splitting ensures. A lone "v" is no version,
    // so it stays part of the name.
    return isDigit(word.front()) ||
           (word.size() > 1 && lowered(word.front()) == 'v' && isDigit(word[1]));
}

bool isMachineWord(std::string_view word) {
    std::string lower;
    for (const char letter : word) {
        lower += lowered(letter);
    }
    for (const std::string_view machine : machineWords) {
        if (lower == machine) {
            return true;
        }
    }
    return false;
}

// A text without the separator is its own last part; one that ends with the separator gives an
// empty part.
std::string_view lastPart(std::string_view text, char separator) {
    const auto at = text.rfind(separator);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

} // namespace

bool isAppImage(std::string_view fileName) {
    // A name that is nothing but the suffix is refused too, and the subtraction below cannot wrap
    // around.
    if (fileName.size() <= suffix.size()) {
        return false;
    }
    const std::string_view tail = fileName.substr(fileName.size() - suffix.size());
    for (std::size_t at = 0; at < suffix.size(); ++at) {
        if (lowered(tail[at]) != suffix[at]) {
            return false;
        }
    }
    return true;
}

std::string applicationKey(std::string_view fileName) {
    std::string_view stem = lastPart(fileName, '/');
    // The suffix has to go before the splitting: "." is a separator, so "Paint.AppImage" would
    // otherwise give "paintappimage".
    if (isAppImage(stem)) {
        stem.remove_suffix(suffix.size());
    }
    std::string key;
    std::size_t at = 0;
    while (at < stem.size()) {
        while (at < stem.size() && isSeparator(stem[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < stem.size() && !isSeparator(stem[end])) {
            ++end;
        }
        // Nothing but separators was left, so there is no further word, and `word` below is never
        // empty.
        if (end == at) {
            break;
        }
        const std::string_view word = stem.substr(at, end - at);
        // The first such word ends the name, whatever follows it. "Paint_Box-v2-beta.AppImage"
        // adds "paint" and "box", stops at "v2" and gives "paintbox". Since "_" separates words,
        // "x86_64" is met as "x86".
        if (isVersion(word) || isMachineWord(word)) {
            break;
        }
        key += folded(word);
        at = end;
    }
    return key;
}

const InstalledApp* installedCopy(std::string_view path, const std::vector<InstalledApp>& apps) {
    const std::string key = applicationKey(path);
    // An empty key would equal any name that also folds to nothing.
    if (key.empty()) {
        return nullptr;
    }
    for (const InstalledApp& app : apps) {
        // The application that is this very file, by its location or by one of its components, is
        // passed over; otherwise a sole copy would count as a download of itself.
        if (app.installation && app.installation->location == path) {
            continue;
        }
        bool runsThisFile = false;
        for (const BundleComponent& component : app.components) {
            runsThisFile = runsThisFile || component.path == path;
        }
        if (runsThisFile) {
            continue;
        }
        std::vector<std::string> names{folded(app.name), folded(lastPart(app.bundleID, '.'))};
        if (app.installation) {
            const std::string& installed = app.installation->name;
            // A program's installed name goes through the same reduction as the download, losing
            // folder, version and suffix. For other kinds the last dotted part counts, so
            // "org.acme.Paint" gives "paint".
            names.push_back(app.installation->kind == AppInstallKind::program
                                ? applicationKey(installed)
                                : folded(lastPart(installed, '.')));
        }
        for (const std::string& name : names) {
            // Whole keys must be equal: "paint" does not match "paintbox". The first match in list
            // order wins, and the pointer refers into `apps`, so it lasts only as long as that
            // list is left unchanged.
            if (name == key) {
                return &app;
            }
        }
    }
    return nullptr;
}

} // namespace orvane::DownloadedAppImage
