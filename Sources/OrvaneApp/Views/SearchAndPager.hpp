#pragma once
// The wiring every paged list with a search field shares: a new query starts again at the
// first page, a chosen page is kept, and either way `changed` draws the list again. The
// connections last as long as `owner`, which holds `query` and `page`.

#include <QString>
#include <functional>

class QObject;

namespace orvane::design {
class Pager;
class SearchField;
} // namespace orvane::design

namespace orvane {

void followSearchAndPager(QObject* owner, design::SearchField* search, design::Pager* pager,
                          QString& query, int& page, const std::function<void()>& changed);

} // namespace orvane
