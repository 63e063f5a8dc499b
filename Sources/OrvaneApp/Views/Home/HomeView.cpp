/*
 * Lays out the Home page once and then refills its parts from the application's models. The
 * constructor creates empty slots and cards and ties model signals to a scheduler whose callback
 * is refresh(). Notices, hero, scan progress and alerts each gather their inputs, compare them
 * with those last shown, and rebuild their slot's widgets only on a difference; the recent changes
 * are gated by a reload key instead. A rebuild deletes the old children first, so no pointer to a
 * widget inside a slot may be kept across rounds. Whatever a part displays has to be among its
 * compared inputs, or it goes stale.
 */
#include "OrvaneApp/Views/Home/HomeView.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PointerGate.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
#include "OrvaneApp/Views/Home/AlertRow.hpp"
#include "OrvaneApp/Views/Home/DiskHero.hpp"
#include "OrvaneApp/Views/Home/HomeRules.hpp"
#include "OrvaneApp/Views/Home/HomeText.hpp"
#include "OrvaneApp/Views/Home/RightNowCard.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// The vertical layout is relied on elsewhere: divided() and the show methods cast a slot's layout
// to QVBoxLayout without a check.
QWidget* slot(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

// Deletes the children at once, not later, so it must not run while one of them is still
// delivering a signal. Direct children suffice because each deletes its own; listing grandchildren
// too would delete them twice. Spacings in the layout are not widgets and stay behind.
void clear(QWidget* slot) {
    qDeleteAll(slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// The padding is cut to whole pixels and added on both sides of the line. These spacings outlive
// clear(), so a slot that uses them also needs its layout cleared.
void divided(QWidget* slot, double padding) {
    auto* layout = static_cast<QVBoxLayout*>(slot->layout());
    layout->addSpacing(static_cast<int>(padding));
    layout->addWidget(new Divider(Qt::Horizontal, slot));
    layout->addSpacing(static_cast<int>(padding));
}

// One line of the "Recently" card: the sentence, cut in the middle when too long, so that its
// start and its size stay visible, then the size in semibold.
class RecentLine : public QWidget {
public:
    RecentLine(RecentLineText line, QWidget* parent) : QWidget(parent), line_(std::move(line)) {
        setObjectName(QStringLiteral("recentLine"));
        // The accessible name carries the whole sentence even when the painted one is cut.
        setAccessibleName(sentence());
        setMinimumWidth(0);
        // With the Ignored policy a long sentence cannot widen the card; the line takes the width
        // its row gives it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font(QFont::DemiBold)).height());
    }

    QString sentence() const { return toQString(line_.text + line_.separator + line_.bold); }
    // The height is the one fixed in the constructor. The width is measured in the normal weight
    // throughout, and the Ignored policy keeps a layout from holding the line to it.
    QSize sizeHint() const override {
        return {QFontMetrics(font(QFont::Normal)).horizontalAdvance(sentence()), height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Theme::ink.resolve(*this));
        const QString tail = toQString(line_.bold);
        const QFontMetrics boldMetrics(font(QFont::DemiBold));
        const QFontMetrics plainMetrics(font(QFont::Normal));
        const int tailWidth = boldMetrics.horizontalAdvance(tail);
        // The size claims its width first and the sentence gets the rest: 300 pixels with a 60
        // pixel size leave 240. When the size alone is wider than the line, the sentence gets 0,
        // not a negative width.
        const QString text =
            plainMetrics.elidedText(toQString(line_.text + line_.separator), Qt::ElideMiddle,
                                    std::max(0, width() - tailWidth));
        painter.setFont(font(QFont::Normal));
        // One baseline serves both weights; separate ascents could set the size higher or lower
        // than the sentence.
        const int baseline = boldMetrics.ascent();
        painter.drawText(0, baseline, text);
        painter.setFont(font(QFont::DemiBold));
        // Starts where the possibly shortened sentence ends, so the size follows it directly
        // without a gap.
        painter.drawText(plainMetrics.horizontalAdvance(text), baseline, tail);
    }

private:
    static QFont font(QFont::Weight weight) { return uiFont(12.5, weight); }

    RecentLineText line_;
};

} // namespace

// The gate's callback schedules a refresh, which gives notices held back by showNotices() another
// chance to appear.
HomeView::HomeView(AppModel& model, QWidget* parent)
    : Page(parent), model_(model), refresh_(new RefreshScheduler([this] { refresh(); }, this)),
      noticeGate_(new PointerGate(*this, [this] { refresh_->schedule(); })) {
    setObjectName(QStringLiteral("homeView"));
    notices_ = slot(QStringLiteral("homeNotices"), &column());
    // Replaces the slot's zero spacing, so that several notices stand as far apart as the page's
    // sections.
    static_cast<QVBoxLayout*>(notices_->layout())->setSpacing(Page::sectionSpacing);
    sections().addWidget(notices_);
    hero_ = slot(QStringLiteral("heroSlot"), &column());
    sections().addWidget(hero_);
    progress_ = slot(QStringLiteral("scanProgressSlot"), &column());
    sections().addWidget(progress_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(20);
    attention_ = new Card(QString::fromUtf8(HomeText::attentionTitle), 20, &column());
    attention_->setObjectName(QStringLiteral("attentionCard"));
    alertCount_ = new TokenLabel(QString(), tokenFont(FontToken::micro), Theme::inkTertiary);
    alertCount_->setObjectName(QStringLiteral("alertCount"));
    attention_->setTrailing(alertCount_);
    alerts_ = slot(QStringLiteral("alertList"), attention_);
    // The card's content keeps its natural width unless a part asks for more.
    alerts_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    attention_->content().addWidget(alerts_);
    // A card's height cap is its height at its natural width; in a narrow column its rows wrap
    // and need more, and the stretch below already keeps the cards at their height.
    attention_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Held to the top, the content would take its height at its natural width, not the
    // wrapped height at the column's.
    attention_->content().setAlignment(Qt::Alignment());
    left->addWidget(attention_);

    recently_ = new Card(QString::fromUtf8(HomeText::recentlyTitle), 20, &column());
    recently_->setObjectName(QStringLiteral("recentlyCard"));
    auto* all = new LinkButton(QString::fromUtf8(HomeText::allChanges), uiFont(12, QFont::Medium));
    all->setObjectName(QStringLiteral("allChanges"));
    PointerOnHover::attach(*all);
    connect(all, &QAbstractButton::clicked, this, [this] { model_.go(AppSection::quarantine, 1); });
    recently_->setTrailing(all);
    lines_ = slot(QStringLiteral("recentLines"), recently_);
    lines_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    recently_->content().addWidget(lines_);
    recently_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    left->addWidget(recently_);
    left->addStretch(1);
    columns->addLayout(left, 1);
    rightNow_ = new RightNowCard(model_, &column());
    // Equal stretch shares the width between the two columns, and the top alignment keeps this
    // card from being drawn out to the left column's height.
    columns->addWidget(rightNow_, 1, Qt::AlignTop);
    sections().addLayout(columns);
    sections().addStretch(1);

    // The signals followed from here on stand for the data the show methods read. A new input
    // needs its signal here as well, or it appears only when some other signal brings a refresh.
    // The clock has none: the minute in the reload key and the last scan's text move on with the
    // next refresh from elsewhere.
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    refresh_->follow(&model_.policies(), &PolicyModel::recoveredPoliciesDidChange);
    refresh_->follow(&model_, &AppModel::trayMissingDidChange);
    // The hero reads the index and the Clean up list besides its figures.
    const auto heroReadsAChange = [this](auto* area, auto change) {
        refresh_->follow(area, change);
    };
    // A braced list of member pointers needs a single type, so the signals are grouped in one loop
    // per class.
    for (const auto change : {&IndexModel::overviewDidChange, &IndexModel::scanningDidChange,
                              &IndexModel::loadingDidChange}) {
        heroReadsAChange(&model_.index(), change);
    }
    for (const auto change :
         {&CleanupModel::proposalsDidChange, &CleanupModel::proposalsLoadingDidChange,
          &CleanupModel::modelTaskDidChange, &CleanupModel::modelJudgedDidChange,
          &CleanupModel::modelToJudgeDidChange}) {
        heroReadsAChange(&model_.cleanup(), change);
    }
    // The hero's figures leave out what was moved away.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removedIDsDidChange}) {
        heroReadsAChange(&model_.removals(), change);
    }
    refresh_->follow(&model_.index(), &IndexModel::progressDidChange);
    // The recent changes are read again when the quarantine's list changes.
    refresh_->follow(&model_.quarantine(), &QuarantineModel::quarantineDidChange);
    refresh_->follow(&model_.live(), &LiveModel::activeAlertsDidChange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    // The first fill runs directly, so the page has its content when the constructor returns.
    refresh();
}

// Cheap enough for frequent signals, since a part whose inputs are unchanged returns before it
// touches a widget.
void HomeView::refresh() {
    showNotices();
    showHero();
    showProgress();
    showAlerts();
    loadChangesIfDue();
}

void HomeView::loadChangesIfDue() {
    // The minute is part of the key, so the log is read at most once a minute while the last
    // result and the quarantine's length stay the same.
    std::string key =
        changesReloadKey(model_.outcomes().lastActionMessage(),
                         model_.quarantine().quarantine().size(), model_.clock().now());
    if (key == changesKey_) {
        return;
    }
    // Stored before the read, so a log that fails to load is not tried again on every refresh but
    // when the key next changes.
    changesKey_ = std::move(key);
    // Counts attempts, failed ones included.
    ++changeLoads_;
    try {
        changes_ = model_.audit()->entries(recentChangesLimit);
    } catch (const std::exception&) {
        // An unreadable log shows as no changes; the screen has nothing better to say.
        changes_.clear();
    }
    showChanges();
}

void HomeView::showNotices() {
    // The last outcome is copied into the inputs, so the next round compares against the value
    // that was shown and not against the log's current one.
    NoticeInputs inputs{model_.startupError(), model_.policies().recoveredPolicies(),
                        model_.trayMissing(),
                        model_.outcomes().of(ActionArea::general)
                            ? std::optional(*model_.outcomes().of(ActionArea::general))
                            : std::nullopt};
    if (shownNotices_ == inputs) {
        return;
    }
    // A notice more pushes the page down: not while the pointer is on it.
    if (shownNotices_ && inputs.count() > shownNotices_->count() && noticeGate_->mustWait()) {
        // Leaves shownNotices_ as it was, so the difference remains and a later refresh tries
        // again. The first fill never waits, and neither does a change that keeps or lowers the
        // number of notices.
        return;
    }
    // inputs is moved from here, so the code below reads the model and shownNotices_ instead.
    shownNotices_ = std::move(inputs);
    clear(notices_);
    const auto add = [this](NoticeView::Content content, const char* name) {
        auto* notice = new NoticeView(std::move(content), notices_);
        notice->setObjectName(QString::fromLatin1(name));
        notices_->layout()->addWidget(notice);
    };
    if (const auto& error = model_.startupError()) {
        add({NoticeKind::warning,
             QString::fromUtf8(HomeText::startupErrorTitle),
             toQString(*error),
             std::nullopt,
             {},
             {}},
            "startupErrorNotice");
    }
    if (model_.policies().recoveredPolicies() >= 1) {
        add({NoticeKind::info,
             QString::fromUtf8(HomeText::recoveredTitle),
             toQString(recoveredPoliciesMessage(model_.policies().recoveredPolicies())),
             std::nullopt,
             {},
             {}},
            "recoveredNotice");
    }
    if (model_.trayMissing()) {
        add({NoticeKind::info,
             QString::fromUtf8(HomeText::trayMissingTitle),
             QString::fromUtf8(HomeText::trayMissingMessage),
             std::nullopt,
             {},
             {}},
            "trayMissingNotice");
    }
    if (const auto& outcome = shownNotices_->lastAction) {
        add(outcomeNotice(*outcome, [this] { model_.outcomes().dismiss(ActionArea::general); }),
            "lastActionNotice");
    }
    // A hidden slot takes no room in the page's layout; an empty visible one would still leave a
    // section's spacing.
    notices_->setVisible(!notices_->findChildren<NoticeView*>().isEmpty());
}

void HomeView::showHero() {
    // The home's volume, where cleaning up frees space, with its own candidates.
    const app::CleanupTotals totals = homeCleanupTotals(model_);
    const auto figures =
        diskHeroFigures(homeVolume(model_), model_.live().snapshot().disk.root(), totals);
    // Besides its figures the hero reads the index and the Clean up list, and says how long ago
    // the last scan was.
    const auto& overview = model_.index().overview();
    // The figures are compared by their look, so a change in them that leaves the look and the
    // other inputs equal builds no new hero. The storage state and the scan text are held for
    // comparison only: DiskHero is handed the model, not these values.
    HeroInputs inputs{figures ? std::optional(diskHeroLook(*figures)) : std::nullopt, totals,
                      heroStorage(model_.index(), model_.cleanup()),
                      lastScanText(overview ? overview->lastScan : std::nullopt,
                                   model_.index().scanning(), model_.clock().now())};
    if (shownHero_ == inputs) {
        return;
    }
    shownHero_ = std::move(inputs);
    clear(hero_);
    if (figures) {
        hero_->layout()->addWidget(new DiskHero(model_, *figures, hero_));
    }
    // Without figures for the volume there is nothing to draw, and the slot gives up its space.
    hero_->setVisible(figures.has_value());
}

void HomeView::showProgress() {
    const IndexModel& index = model_.index();
    // Outside a scan a default progress stands in, so figures left over from the last scan cannot
    // cause a rebuild.
    ProgressInputs inputs{index.scanning(), index.scanning() ? index.progress() : ScanProgress{}};
    if (shownProgress_ == inputs) {
        return;
    }
    shownProgress_ = std::move(inputs);
    clear(progress_);
    if (index.scanning()) {
        ProgressPanel::Content content;
        content.title = QString::fromUtf8(HomeText::scanningTitle);
        // The panel is built anew for each change of progress, so its texts are set once here and
        // never updated in place.
        content.detail = toQString(scanProgressDetail(index.progress()));
        content.subdetail = toQString(
            PathUtil::abbreviate(index.progress().currentPath, model_.removalPolicy().home()));
        content.figure = toQString(scanProgressFigure(index.progress()));
        auto* panel = new ProgressPanel(std::move(content), nullptr, progress_);
        panel->setObjectName(QStringLiteral("scanProgress"));
        progress_->layout()->addWidget(panel);
    }
    progress_->setVisible(index.scanning());
}

void HomeView::showAlerts() {
    const auto alerts = homeAlerts(model_.live().activeAlerts());
    // alerts is copied into the inputs, so it stays usable below after inputs is moved.
    AlertInputs inputs{alerts, showAllAlerts_};
    if (shownAlerts_ == inputs) {
        return;
    }
    shownAlerts_ = std::move(inputs);
    // Runs before the layout is cleared, which leaves only the old spacings to take out.
    clear(alerts_);
    // Counts the alerts left after one per kind, including those the collapsed list hides: with 5
    // alerts and 3 rows it says 5.
    alertCount_->setText(QString::number(alerts.size()));
    alertCount_->setVisible(!alerts.empty());
    auto* layout = static_cast<QVBoxLayout*>(alerts_->layout());
    // The layout keeps the spacings of earlier rounds; start from none.
    design::clearLayout(*layout, design::RowWidgets::keep);
    if (alerts.empty()) {
        auto* quiet = new QWidget(alerts_);
        quiet->setObjectName(QStringLiteral("nothingNeedsYou"));
        auto* row = new QHBoxLayout(quiet);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, Theme::good,
                                      QSize(18, 18), quiet),
                       0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(3);
        words->addWidget(new TokenLabel(QString::fromUtf8(HomeText::nothingNeedsYou),
                                        uiFont(13, QFont::DemiBold), Theme::ink, quiet));
        auto* message = new TokenLabel(QString::fromUtf8(HomeText::nothingNeedsYouMessage),
                                       uiFont(12), Theme::inkSecondary, quiet);
        // The message may wrap in a narrow column, which is why the card's height is not capped in
        // the constructor.
        message->setWordWrap(true);
        words->addWidget(message);
        row->addLayout(words, 1);
        layout->addWidget(quiet);
        return;
    }
    // Never more than alerts.size(), so the index below stays in range.
    const std::size_t shown = shownAlertCount(alerts.size(), showAllAlerts_);
    for (std::size_t index = 0; index < shown; ++index) {
        // The divider goes before each row but the first, so none trails the last one.
        if (index > 0) {
            divided(alerts_, 12);
        }
        layout->addWidget(new AlertRow(model_, alerts[index], alerts_));
    }
    if (const auto toggle = alertToggleLabel(alerts.size(), showAllAlerts_)) {
        layout->addSpacing(12);
        auto* button = new LinkButton(toQString(*toggle), uiFont(12, QFont::Medium), alerts_);
        button->setObjectName(QStringLiteral("alertToggle"));
        PointerOnHover::attach(*button);
        connect(button, &QAbstractButton::clicked, this, [this] {
            // The flag is one of the compared inputs, so flipping it makes the next round rebuild
            // even with the same alerts. It is not reset when the list shrinks to three or fewer;
            // if the list grows again it opens in full.
            showAllAlerts_ = !showAllAlerts_;
            // Calling refresh() directly would delete this button while its own clicked signal is
            // still being delivered.
            refresh_->schedule();
        });
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
}

// Compares nothing itself and rebuilds on every call; the reload key in loadChangesIfDue() limits
// how often that is. Because that key holds the minute, the day names are also worked out again as
// time passes, without a change in the log.
void HomeView::showChanges() {
    clear(lines_);
    auto* layout = static_cast<QVBoxLayout*>(lines_->layout());
    // Takes out the spacings divided() added in earlier rounds; without this, each reload would
    // push the rows further down.
    design::clearLayout(*layout, design::RowWidgets::keep);
    const ChangeText::Calendar calendar{model_.clock().now()};
    const auto lines = ChangeText::recent(changes_, recentChangeDays, calendar.zone);
    if (lines.empty()) {
        auto* empty = new TokenLabel(QString::fromUtf8(HomeText::nothingChanged), uiFont(12),
                                     Theme::inkSecondary, lines_);
        empty->setObjectName(QStringLiteral("nothingChanged"));
        empty->setWordWrap(true);
        layout->addWidget(empty);
        return;
    }
    // Stops at whichever comes first, the end of the lines or recentLinesShown, so a short list is
    // never read past its end.
    for (std::size_t index = 0; index < lines.size() && index < recentLinesShown; ++index) {
        if (index > 0) {
            divided(lines_, 9);
        }
        const RecentLineText text = recentLineText(lines[index], calendar);
        auto* row = new QWidget(lines_);
        row->setObjectName(QStringLiteral("recentRow"));
        auto* parts = new QHBoxLayout(row);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(12);
        auto* day = new TokenLabel(toQString(text.day), uiFont(12), Theme::inkTertiary, row);
        day->setObjectName(QStringLiteral("recentDay"));
        // One width for every day name makes the sentences of all rows start at the same place.
        day->setFixedWidth(86);
        parts->addWidget(day, 0, Qt::AlignBaseline);
        // The line gets its own copy of the text, so it can still paint after changes_ is
        // replaced. The stretch hands it the width left beside the day, as it claims none itself.
        parts->addWidget(new RecentLine(text, row), 1);
        layout->addWidget(row);
    }
}

} // namespace orvane
