/*
 * Maps a kind to its label by a linear search through a small fixed table, and derives a readable
 * label for a kind the table lacks.
 */
#include "OrvaneApp/Design/EvidenceText.hpp"

#include <array>
#include <utility>

namespace orvane::design {

QString evidenceLabel(const QString& kind) {
    static constexpr std::array<std::pair<const char*, const char*>, 9> labels{{
        {"measurement", "Measured"},
        {"path-convention", "Location"},
        {"launchd", "Start-up item"},
        {"bundle-id", "App ID"},
        {"team-id", "Developer"},
        {"vendor-name", "Maker"},
        {"name-similarity", "Similar name"},
        {"entitlement", "Permission"},
        {"validation", "Check"},
    }};
    for (const auto& [known, label] : labels) {
        if (kind == QLatin1String(known)) {
            return QString::fromLatin1(label);
        }
    }
    QString spaced = kind;
    spaced.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    // An empty kind stays empty, and reading its first character would be out of range.
    if (!spaced.isEmpty()) {
        // The first character, whole: a surrogate pair is upper-cased as one.
        const int length = spaced.at(0).isHighSurrogate() && spaced.size() > 1 ? 2 : 1;
        // The upper case may be longer than what it replaces ("ß" gives "SS"), hence a replacement
        // of a range and not of one character.
        spaced.replace(0, length, spaced.left(length).toUpper());
    }
    return spaced;
}

} // namespace orvane::design
