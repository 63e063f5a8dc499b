/*
 * Shows the sleep and wake summary and, on request, a searchable, paged list of power events.
 * Model signals lead to rebuild, which renews the summary each time and puts the log area in one
 * of four states: an offer to load, a busy line, an empty note or the list. Typing and paging go
 * to showRows instead, which replaces just the rows. The query and the page live in the card and
 * not in the widgets, so they outlast a rebuilt list.
 */
#include "OrvaneApp/Views/Health/PowerLogCard.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/Math/PagerWindow.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Health/PowerLogSearch.hpp"
#include "OrvaneApp/Views/Health/PowerLogText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

QVBoxLayout* stacked(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* summaryColumn(const std::vector<HealthRow>& rows, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = stacked(column, 9);
    for (const auto& row : rows) {
        auto* keyValue = new KeyValueRow(toQString(row.key), toQString(row.value), false, column);
        // Matched by the exact key that powerSummaryColumns writes; if the wording changes in one
        // place only, the row loses its tooltip without any error.
        if (row.key == "Woken in the background") {
            keyValue->setToolTip(QString::fromUtf8(PowerLogText::backgroundWakeHelp));
        }
        layout->addWidget(keyValue);
    }
    layout->addStretch(1);
    return column;
}

// The time and kind columns are 140 and 130 px wide where the card has room; narrower, the
// three columns share the row in those proportions, the same in every row, and elide.
ElidedLabel* column(const QString& text, const QFont& font, DynamicColour colour, int width,
                    int share, QHBoxLayout* layout, QWidget* row) {
    auto* label = new ElidedLabel(text, font, colour, Qt::ElideRight, row);
    // Ignored makes the layout disregard the text's own width, so the shares alone divide the
    // space and a long text cannot push its neighbours. With 285 px for the three columns, shares
    // of 140, 130 and 300 give 70, 65 and 150 px.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A width of 0 means no upper limit; the reason column uses it to take what the capped columns
    // leave.
    if (width > 0) {
        label->setMaximumWidth(width);
    }
    layout->addWidget(label, share);
    return label;
}

QWidget* eventRow(const PowerEvent& event, const ChangeText::Calendar& calendar, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(toQString(event.id()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    column(toQString(ChangeText::moment(event.time, calendar)), uiFont(11.5), Theme::inkTertiary,
           140, 140, layout, row);
    column(toQString(powerEventLabel(event.kind)), uiFont(12, QFont::Medium),
           isWarning(event.kind) ? Theme::warn : Theme::ink, 130, 130, layout, row)
        ->setObjectName(QStringLiteral("kind"));
    column(toQString(event.reason), uiFont(11.5), Theme::inkSecondary, 0, 300, layout, row)
        ->setObjectName(QStringLiteral("reason"));
    // The label exists only for an entry that recorded a charge. It has no stretch and keeps its
    // natural width, while the other columns give way.
    if (const auto charge = powerEventCharge(event)) {
        auto* percent = new TokenLabel(toQString(*charge), tokenFont(FontToken::micro),
                                       Theme::inkTertiary, row);
        percent->setObjectName(QStringLiteral("charge"));
        layout->addWidget(percent);
    }
    return row;
}

} // namespace

PowerLogCard::PowerLogCard(AppModel& model, QWidget* parent)
    : Card(QString::fromUtf8(PowerLogText::title), 20, parent), model_(model),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)) {
    setObjectName(QStringLiteral("powerLogCard"));
    // The summary and log containers are created once and stay, which fixes their order in the
    // card. rebuild empties and refills them, and relies on the layouts set here: a horizontal one
    // for the summary, a vertical one for the log.
    summary_ = new QWidget(this);
    summary_->setObjectName(QStringLiteral("powerSummary"));
    auto* columns = new QHBoxLayout(summary_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(28);
    content().addWidget(summary_);
    log_ = new QWidget(this);
    log_->setObjectName(QStringLiteral("powerLog"));
    stacked(log_, 12);
    content().addWidget(log_);
    // Queued: the button that starts a load goes with the rebuild that the load causes.
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::powerSummaryDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::powerEventsDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::powerEventsLoadingDidChange);
    rebuild();
}

// Safe to call repeatedly, because each part is emptied before it is filled. The summary and the
// log are independent: either can be present without the other.
void PowerLogCard::rebuild() {
    const ChangeText::Calendar calendar{model_.clock().now()};
    // Direct children only, since each column deletes its own rows and listing those as well would
    // delete them twice.
    qDeleteAll(summary_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const auto& summary = model_.systemFacts().powerSummary();
    summary_->setVisible(summary.has_value());
    if (summary) {
        const auto columns = powerSummaryColumns(*summary, calendar);
        auto* layout = static_cast<QHBoxLayout*>(summary_->layout());
        layout->addWidget(summaryColumn(columns.left, summary_), 1, Qt::AlignTop);
        layout->addWidget(summaryColumn(columns.right, summary_), 1, Qt::AlignTop);
    }

    // The search field keeps its focus and text while the log is on show.
    const auto& events = model_.systemFacts().powerEvents();
    // Absent events mean the log has not been loaded; a present but empty list means it was read
    // and had no entries. The two lead to different displays below.
    const bool listed = events && !events->empty();
    // search_ is a QPointer, so it turns null when the log area is cleared. A non-null value
    // therefore means the list's widgets are still in place and only the rows need renewing.
    if (listed && search_) {
        showRows();
        return;
    }
    // Takes the search field, scroll area and pager with it when they exist, and their QPointers
    // become null. The next non-empty log then builds them afresh.
    qDeleteAll(log_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = static_cast<QVBoxLayout*>(log_->layout());
    if (!events) {
        auto* row = new QWidget(log_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        if (model_.systemFacts().powerEventsLoading()) {
            auto* reading = new BusyLabel(QString::fromUtf8(PowerLogText::reading), row);
            reading->setObjectName(QStringLiteral("readingLog"));
            line->addWidget(reading);
            line->addStretch(1);
        } else {
            auto* show = new QuietButton(QString::fromUtf8(PowerLogText::show), row);
            show->setObjectName(QStringLiteral("showLogButton"));
            show->setButtonSize(ButtonSize::compact);
            // The click only starts the load. This button is replaced later, when the model's
            // signal brings a rebuild.
            connect(show, &QAbstractButton::clicked, this,
                    [this] { model_.systemFacts().loadPowerEvents(); });
            line->addWidget(show);
            auto* hint = new TokenLabel(QString::fromUtf8(PowerLogText::showHint), uiFont(11.5),
                                        Theme::inkTertiary, row);
            hint->setWordWrap(true);
            line->addWidget(hint, 1);
        }
        layout->addWidget(row);
        return;
    }
    layout->addWidget(new Divider(Qt::Horizontal, log_));
    if (!listed) {
        auto* empty = new TokenLabel(QString::fromUtf8(PowerLogText::empty), uiFont(12),
                                     Theme::inkTertiary, log_);
        empty->setObjectName(QStringLiteral("emptyLog"));
        layout->addWidget(empty);
        return;
    }
    search_ = new SearchField(QString::fromUtf8(PowerLogText::searchPrompt), 260, log_);
    // Puts back the search kept in the card, before followSearchAndPager is given the field, so
    // filling it in comes ahead of whatever that call connects.
    search_->setText(query_);
    layout->addWidget(search_, 0, Qt::AlignLeft);
    auto* scroll = new QScrollArea(log_);
    scroll->setObjectName(QStringLiteral("logScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(220);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    // Starts with zero entries; the showRows call below gives it the real total, which depends on
    // the query.
    pager_ = new Pager(0, PowerLogText::pageSize, 0, log_);
    followSearchAndPager(this, search_, pager_, query_, page_, [this] { showRows(); });
    layout->addWidget(pager_);
    showRows();
}

// Renews the page on show from the model's events, query_ and page_. It needs the scroll area and
// pager that rebuild creates, and does nothing while they or the events are absent.
void PowerLogCard::showRows() {
    const auto& events = model_.systemFacts().powerEvents();
    auto* scroll = log_->findChild<QScrollArea*>(QStringLiteral("logScroll"));
    if (!events || !scroll || !pager_) {
        return;
    }
    // The filter runs over the whole log before paging, so the total and the page count describe
    // the matches and not all entries.
    const auto shown = shownPowerEvents(*events, query_);
    const int total = static_cast<int>(shown.size());
    const int current =
        PagerWindow::currentPage(page_, PagerWindow::pageCount(total, PowerLogText::pageSize));
    pager_->setState(total, PowerLogText::pageSize, page_);

    const ChangeText::Calendar calendar{model_.clock().now()};
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("logRows"));
    auto* layout = stacked(rows, 5);
    // With 250 matches and page 2, counted from 0, first is 200 and the loop stops at 250, giving
    // 50 rows. The check against shown.size() ends a short last page.
    const auto first = static_cast<std::size_t>(current) * PowerLogText::pageSize;
    for (std::size_t index = first; index < shown.size() && index < first + PowerLogText::pageSize;
         ++index) {
        layout->addWidget(eventRow(shown[index], calendar, rows));
    }
    layout->addStretch(1);
    // Setting a new widget makes the scroll area delete the previous rows. It also turns on the
    // new widget's background fill, so the fill has to be switched off after this call, not
    // before.
    scroll->setWidget(rows);
    // The card's glass shows through the list.
    scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    rows_ = rows;
}

} // namespace orvane
