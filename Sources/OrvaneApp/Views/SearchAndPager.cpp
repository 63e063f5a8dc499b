/*
 * Writes a search field's text and a pager's choice into the caller's variables, then calls back.
 */
#include "OrvaneApp/Views/SearchAndPager.hpp"

#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"

namespace orvane {

void followSearchAndPager(QObject* owner, design::SearchField* search, design::Pager* pager,
                          QString& query, int& page, const std::function<void()>& changed) {
    QObject::connect(search, &design::SearchField::textChanged, owner,
                     [&query, &page, changed](const QString& text) {
                         query = text;
                         // Reset before `changed` runs: a list drawn at page 4 may have no such
                         // page under the new query.
                         page = 0;
                         changed();
                     });
    QObject::connect(pager, &design::Pager::pageChosen, owner, [&page, changed](int chosen) {
        page = chosen;
        changed();
    });
}

} // namespace orvane
