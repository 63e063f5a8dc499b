/*
 * Decides whether a row passes a search by bringing query and fields into the same folded form and
 * looking for each query word as a plain substring. The query is folded and then split into words,
 * while the present fields are joined and then folded once. The first word not found ends the
 * search.
 */
#include "OrvaneApp/Design/Math/ListSearch.hpp"

#include <QStringList>

namespace orvane::design {

QString ListSearch::folded(const QString& text) {
    // Folding first: some capitals fold to a letter and a combining mark.
    const QString decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        const auto category = character.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing) {
            result.append(character);
        }
    }
    return result;
}

namespace {

// Words split at every Unicode white-space character.
QStringList words(const QString& text) {
    QStringList result;
    qsizetype start = -1;
    // The loop runs one step past the end and treats that position as a space, so that a word
    // reaching the end of the text is closed too.
    for (qsizetype index = 0; index <= text.size(); ++index) {
        const bool space = index == text.size() || text.at(index).isSpace();
        if (space && start >= 0) {
            result.append(text.mid(start, index - start));
            start = -1;
        } else if (!space && start < 0) {
            start = index;
        }
    }
    return result;
}

} // namespace

bool ListSearch::matches(const QString& query, std::span<const std::optional<QString>> fields) {
    // Folding comes first because compatibility decomposition can itself produce spaces. Split
    // afterwards, no query word holds one, which is why none can match across the joined fields.
    const QStringList queryWords = words(folded(query));
    if (queryWords.isEmpty()) {
        return true;
    }
    QString joined;
    bool first = true;
    for (const auto& field : fields) {
        if (!field) {
            continue;
        }
        if (!first) {
            joined.append(QLatin1Char(' '));
        }
        joined.append(*field);
        first = false;
    }
    const QString haystack = folded(joined);
    for (const QString& word : queryWords) {
        if (!haystack.contains(word)) {
            return false;
        }
    }
    return true;
}

bool ListSearch::matches(const QString& query,
                         std::initializer_list<std::optional<QString>> fields) {
    return matches(query, std::span<const std::optional<QString>>(fields.begin(), fields.size()));
}

} // namespace orvane::design
