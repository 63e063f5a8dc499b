/*
 * Ties a folder or file name to an installed application by comparing letters-and-digits keys. The
 * applications are walked once: an equal key returns at once, while the first weaker match is only
 * remembered, because an equal key may still follow. The weaker tests demand longer keys than the
 * exact one.
 */
#include "OrvaneStorage/Evidence/ResemblingApp.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Evidence/NameShapes.hpp"

#include <set>

namespace orvane {

namespace {

// Identifier parts that name no product.
const std::set<std::string, std::less<>>& weakIDParts() {
    static const std::set<std::string, std::less<>> parts = {
        "com", "org",   "net", "io",      "dev",    "app",   "co",    "ai",
        "mac", "macos", "osx", "desktop", "helper", "agent", "group", "www",
    };
    return parts;
}

// Words too common to tie a folder to one application through its identifier.
const std::set<std::string, std::less<>>& genericNameParts() {
    static const std::set<std::string, std::less<>> parts = {
        "code",    "cache",  "caches",  "studio",    "books",  "photos", "music",
        "mail",    "notes",  "google",  "microsoft", "adobe",  "apple",  "helper",
        "service", "update", "updater", "launcher",  "player", "editor", "browser",
    };
    return parts;
}

// The last part of a lower-cased identifier that is neither empty nor a weak part.
std::optional<std::string> tellingIDPart(std::string_view bundleID) {
    const std::string lower = lowercased(bundleID);
    std::optional<std::string> last;
    std::size_t start = 0;
    // Both bounds are inclusive so that a trailing dot yields one empty, skipped piece. For
    // "com.acme.editor.helper" the weak "com" and "helper" are passed over and "editor" remains.
    while (start <= lower.size()) {
        const std::size_t dot = std::min(lower.find('.', start), lower.size());
        const std::string piece = lower.substr(start, dot - start);
        if (!piece.empty() && !weakIDParts().contains(piece)) {
            last = piece;
        }
        start = dot + 1;
    }
    return last;
}

} // namespace

std::optional<std::string> resemblingApp(std::string_view name,
                                         const std::vector<InstalledApp>& apps) {
    const std::string key = NameShapes::alnum(name);
    const std::size_t keyLength = UnicodeText::characterCount(key);
    if (keyLength < 3 || apps.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> weak;
    for (const InstalledApp& app : apps) {
        const std::string appKey = NameShapes::alnum(app.name);
        if (appKey == key) {
            return app.name;
        }
        // Once a weak match is held, later applications are tested for an equal key only, so list
        // order decides between weak matches.
        if (weak) {
            continue;
        }
        bool matches = false;
        if (keyLength >= 5 && !genericNameParts().contains(key)) {
            const auto part = tellingIDPart(app.bundleID);
            matches = part && NameShapes::alnum(*part) == key;
        }
        // The word list above does not apply here: "editor" is refused as an identifier part but
        // still matches an application named "Editor Pro". The floor on appKey matters too, since
        // an empty key would begin every name.
        matches =
            matches || (keyLength >= 6 && appKey.starts_with(key)) ||
            (keyLength >= 6 && UnicodeText::characterCount(appKey) >= 6 && key.starts_with(appKey));
        if (matches) {
            weak = app.name;
        }
    }
    return weak;
}

} // namespace orvane
