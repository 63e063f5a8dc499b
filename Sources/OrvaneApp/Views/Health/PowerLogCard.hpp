#pragma once
// Start-ups and sleep: the summary since the last start-up and, when the user asks, the
// system's power log with its reasons, searchable and shown 100 entries a page, newest first.
// The search text and the page last as long as the screen.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"

#include <QPointer>

class QScrollArea;

namespace orvane {

class AppModel;
class RefreshScheduler;

class PowerLogCard : public design::Card {
    Q_OBJECT

public:
    explicit PowerLogCard(AppModel& model, QWidget* parent = nullptr);

    const QString& query() const { return query_; }
    int page() const { return page_; }
    // Null until the log has entries.
    design::SearchField* searchField() const { return search_; }
    design::Pager* pager() const { return pager_; }
    // The rows of the page shown.
    QWidget* rows() const { return rows_; }

private:
    void rebuild();
    void showRows();

    AppModel& model_;
    RefreshScheduler* refresh_;
    QString query_;
    int page_ = 0;
    QWidget* summary_;
    QWidget* log_;
    QPointer<design::SearchField> search_;
    QPointer<design::Pager> pager_;
    QPointer<QWidget> rows_;
};

} // namespace orvane
