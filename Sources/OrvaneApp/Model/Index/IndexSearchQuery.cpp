/*
 * Decodes the query from UTF-8 and moves two indexes inwards past blanks; a query of blanks alone
 * comes back empty.
 */
#include "OrvaneApp/Model/Index/IndexSearchQuery.hpp"

#include <QChar>
#include <QString>

namespace orvane {

namespace {

bool isTrimmed(QChar character) {
    // The tab is tested apart because Unicode classes it as a control character.
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

} // namespace

std::string trimmedSearchQuery(std::string_view query) {
    const QString text = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()));
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toStdString();
}

} // namespace orvane
