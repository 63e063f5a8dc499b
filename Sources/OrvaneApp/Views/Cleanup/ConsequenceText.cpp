/*
 * Cuts a sentence into a head and an optional tail and words them so that they read on after a
 * fixed lead-in. Both phrase and text start from split, pass the head through continuing and join
 * a tail with a comma, so the runs of text put together equal the lead-in followed by phrase. The
 * cutting and the change of case are done on QString, and utf8 turns the results back. Nothing is
 * stored between calls.
 */
#include "OrvaneApp/Views/Cleanup/ConsequenceText.hpp"

#include "OrvaneApp/Views/QtText.hpp"

#include <QString>
#include <QTextBoundaryFinder>
#include <array>
#include <string>
#include <utility>

namespace orvane {

namespace {

// The size has to follow the list: one word too many does not compile, while one too few leaves an
// empty entry that an empty head would match.
constexpr std::array<std::string_view, 20> ordinaryWords{
    "Nothing", "None", "No",    "Little",   "Some",   "You",      "Your",
    "The",     "A",    "An",    "All",      "Only",   "Its",      "This",
    "These",   "Data", "Files", "Settings", "Cached", "Downloads"};

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Spaces, tabs and the other space separators; line breaks are not among them.
bool isSpace(char32_t character) {
    return character == U'\t' || QChar::category(character) == QChar::Separator_Space;
}

// `text` without spaces (not line breaks) at either end.
QString trimSpaces(const QString& text) {
    // Works on code points because isSpace takes one. Text made only of spaces moves start up to
    // end, so the second loop does not run and the result is empty.
    const std::u32string codePoints = text.toStdU32String();
    std::size_t start = 0;
    std::size_t end = codePoints.size();
    while (start < end && isSpace(codePoints[start])) {
        ++start;
    }
    while (end > start && isSpace(codePoints[end - 1])) {
        --end;
    }
    return QString::fromStdU32String(codePoints.substr(start, end - start));
}

// The first character (code point) of `text` and the rest.
std::pair<QString, QString> firstCharacter(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    // A surrogate pair is one character in two code units and must not be cut apart; an unpaired
    // surrogate counts as one unit.
    const qsizetype length =
        text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return {text.left(length), text.mid(length)};
}

QString lowerFirst(const QString& text) {
    const auto [first, rest] = firstCharacter(text);
    return first.toLower() + rest;
}

bool startsWithCapital(const QString& text) {
    const std::u32string first = firstCharacter(text).first.toStdU32String();
    return !first.empty() && QChar::isUpper(first.front());
}

// Where the first character (as a reader sees it) that is one of `marks` stands: its
// offset in code units and how many characters come before it.
struct Found {
    qsizetype offset = -1;
    int before = 0;
};

Found findFirst(const QString& text, std::u16string_view marks) {
    // Offset and count differ when a character takes several code units: "e" with a combining
    // accent before a colon gives offset 2 but one character before it. A mark that carries a
    // combining character itself is a longer cluster and is not matched.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int count = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1;
         start = end, end = clusters.toNextBoundary(), ++count) {
        if (end - start == 1 && marks.find(text.at(start).unicode()) != std::u16string_view::npos) {
            return {start, count};
        }
    }
    return {};
}

Consequence::Parts parts(const QString& head, const QString& tail) {
    if (tail.isEmpty()) {
        return {utf8(head), std::nullopt};
    }
    return {utf8(head), utf8(tail)};
}

} // namespace

Consequence::Parts Consequence::split(std::string_view text) {
    const QString trimmed = toQString(text).trimmed();
    // Only the first colon is tried. In "Nothing is lost: Caches are rebuilt" 15 characters
    // precede it, within the reach of 32, so the cut is made here; with more than 32 the search
    // goes on to the comma.
    if (const Found colon = findFirst(trimmed, u":");
        colon.offset >= 0 && colon.before <= colonReach) {
        const QString head = trimSpaces(trimmed.left(colon.offset));
        QString tail = trimSpaces(trimmed.mid(colon.offset + 1));
        // The pronoun "I" followed by a space keeps its capital, as it would in the middle of any
        // sentence.
        if (startsWithCapital(tail) && !tail.startsWith(QStringLiteral("I "))) {
            tail = lowerFirst(tail);
        }
        return parts(head, tail);
    }
    if (const Found comma = findFirst(trimmed, u",;");
        comma.offset >= 0 && comma.before <= commaReach) {
        return parts(trimmed.left(comma.offset), trimSpaces(trimmed.mid(comma.offset + 1)));
    }
    return {utf8(trimmed), std::nullopt};
}

bool Consequence::ordinary(std::string_view head) {
    std::string_view first = head;
    const auto start = head.find_first_not_of(' ');
    // A head of spaces alone keeps `first` as the whole head, which matches no word.
    if (start != std::string_view::npos) {
        const auto rest = head.substr(start);
        first = rest.substr(0, rest.find(' '));
    }
    for (const auto word : ordinaryWords) {
        if (first == word) {
            return true;
        }
    }
    return false;
}

std::string Consequence::continuing(std::string_view head) {
    return ordinary(head) ? utf8(lowerFirst(toQString(head))) : std::string(head);
}

std::string Consequence::phrase(std::string_view text) {
    // The call is qualified because the local variable hides the function of the same name, even
    // in its own initializer.
    const Parts split = Consequence::split(text);
    std::string phrase = continuing(split.head);
    if (split.tail) {
        phrase += ", " + *split.tail;
    }
    return phrase;
}

std::vector<Consequence::Run> Consequence::text(std::string_view text) {
    const Parts split = Consequence::split(text);
    std::vector<Run> runs{{Run::Role::leadIn, leadIn}, {Run::Role::head, continuing(split.head)}};
    if (split.tail) {
        runs.push_back({Run::Role::tail, ", " + *split.tail});
    }
    return runs;
}

} // namespace orvane
