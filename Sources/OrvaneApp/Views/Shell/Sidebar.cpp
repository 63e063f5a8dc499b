/*
 * Builds the sidebar: a scrolling list of section rows above a footer with the lift-limits button
 * and the start-up disk. The constructor makes the fixed parts and has the refresh scheduler
 * follow the model; rebuild then brings the rows and the footer up to date. Rows are kept between
 * refreshes and made anew only when the set of sections changes, so their setters skip values
 * already shown. Clicks go to the model, and the selection comes back through its section signal.
 */
#include "OrvaneApp/Views/Shell/Sidebar.hpp"

#include "OrvaneApp/Design/BrandMark.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Shell/DiskBar.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// A coloured status dot, 7 by 7, inset 2 on its trailing side.
class StatusDot : public QWidget {
public:
    StatusDot(DynamicColour colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        // The 7-point dot plus the 2 points kept free on its trailing side.
        setFixedSize(9, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_.resolve(*this));
        painter.drawEllipse(QRectF(0, 0, 7, 7));
    }

private:
    DynamicColour colour_;
};

// A plain button whose label is a layout of child widgets; the children take no clicks, so the
// whole rectangle of the button does.
class PlainButton : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent) : QAbstractButton(parent) {
        // Labels take their foreground from the background role, which a button sets to Button;
        // with Window they paint in their own token colour.
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
        PointerOnHover::attach(*this);
    }
    // Has to be called for each child: a child that took the mouse itself would leave a dead spot
    // in the button.
    void adopt(QWidget& child) { child.setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // Draws nothing on purpose: the base class leaves painting to its subclasses, and the look
    // comes from the children.
    void paintEvent(QPaintEvent*) override {}
};

// A hairline across the list, inset 12 at the sides and 7 above and below.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sidebarDivider"));
        // 7 above, 1 for the line and 7 below.
        setFixedHeight(15);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A width of 200 gives a line from 12 to 188, 176 long.
        QPainter(this).fillRect(QRectF(12, 7, width() - 24, 1), Theme::hairline.resolve(*this));
    }
};

} // namespace

// --- SidebarRow ------------------------------------------------------------------------------

SidebarRow::SidebarRow(AppSection section, QWidget* parent)
    : QAbstractButton(parent), section_(section), layout_(new QHBoxLayout(this)),
      title_(new TokenLabel(toQString(title(section)), uiFont(13), Theme::ink, this)) {
    setObjectName(QStringLiteral("sidebarRow-") + toQString(rawValue(section)));
    // The checked state is what paintEvent reads to draw the selection.
    setCheckable(true);
    // Labels take their foreground from the background role, which a button sets to Button.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setAccessibleName(toQString(title(section)));
    setToolTip(QString::fromStdString(sidebarHelp(section)));
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->setContentsMargins(10, 0, 10, 0);
    layout_->setSpacing(10);
    // The symbol's 18-point box, then the row's 10 points: a box layout adds no spacing beside
    // a spacer, so the gap is part of it.
    layout_->addSpacing(18 + 10);
    // Clicks on the title fall through to the row, which is the button.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout_->addWidget(title_);
    layout_->addStretch(1);
    // Keeps a small distance between the title and the badge, which setBadge appends after this.
    layout_->addSpacing(4);
    PointerOnHover::attach(*this);
    // Selecting the row already shown stores the same value, which the model ignores.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(true); });
}

// Sets the highlight and the title's weight. Both the remembered value and the checked state are
// compared, because a click checks the button before the model has answered; a row that was
// clicked but not chosen is put back here.
void SidebarRow::setSelected(bool selected) {
    // Every refresh of the sidebar sets each row; only a change repaints it.
    if (shownSelected_ == selected && isChecked() == selected) {
        return;
    }
    shownSelected_ = selected;
    setChecked(selected);
    title_->setFont(uiFont(13, selected ? QFont::DemiBold : QFont::Normal));
    update();
}

// Replaces the badge's widget, since each kind has a different class. A refresh with an equal
// badge keeps the widget it has.
void SidebarRow::setBadge(const SidebarBadge& badge) {
    // Equality alone is not enough: a badge that should be visible but has no widget yet must
    // still be built.
    if (badge == badge_ && (badgeView_ != nullptr || badge.kind == SidebarBadge::Kind::none)) {
        return;
    }
    badge_ = badge;
    // Deleting the widget also removes it from the row's layout. The pointer is cleared at once,
    // because the kind none returns without setting it again.
    delete badgeView_;
    badgeView_ = nullptr;
    switch (badge.kind) {
    case SidebarBadge::Kind::none:
        return;
    case SidebarBadge::Kind::dot:
        badgeView_ = new StatusDot(badgeColour(badge.tone), this);
        break;
    case SidebarBadge::Kind::working:
        badgeView_ = new BusyLabel(QString(), this);
        break;
    case SidebarBadge::Kind::size:
        badgeView_ =
            new TokenLabel(QString::fromStdString(badge.text),
                           uiFont(11.5, badge.emphasised ? QFont::DemiBold : QFont::Normal),
                           badgeColour(badge.tone), this);
        break;
    }
    // Shared by the kinds that made a widget; none has already returned, so the pointer is not
    // null here.
    badgeView_->setObjectName(QStringLiteral("sidebarBadge"));
    badgeView_->setAccessibleName(QString::fromStdString(badge.accessibleName));
    badgeView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout_->addWidget(badgeView_, 0, Qt::AlignVCenter);
}

// The width does not depend on the title; the expanding policy lets the list stretch the row. The
// height matches the fixed 30.
QSize SidebarRow::sizeHint() const {
    return {200, 30};
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
        // Half a point inside the row, so that the outline is not cut off at the edge.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The soft shadow: black at 6 %, 3 points of blur, 1 point down.
        for (int ring = 3; ring >= 1; --ring) {
            painter.setPen(Qt::NoPen);
            // The largest ring is the faintest: ring 3 reaches out 1.5 points at 0.02, ring 2
            // reaches 1 at 0.03 and ring 1 reaches 0.5 at 0.06. They overlap, so the shadow
            // darkens towards the shape.
            painter.setBrush(withOpacity(Theme::plainBlack.resolve(*this), 0.06 / ring));
            painter.drawPath(roundedShape(
                shape.translated(0, 1).adjusted(-ring * 0.5, -ring * 0.5, ring * 0.5, ring * 0.5),
                10 + ring * 0.5));
        }
        // Drawn after the shadow, so that it covers the part under the row.
        painter.setBrush(Theme::selection.resolve(*this));
        painter.setPen(QPen(Theme::glassOutline.resolve(*this), 0.5));
        painter.drawPath(roundedShape(shape, 10));
    }
    // Must agree with the constructor's left margin of 10 and its 28 points of spacing, which make
    // the title start at 38. In a row 30 high the centre is at 19, 15, so the 13-point symbol
    // starts at 12.5, 8.5.
    const QRectF symbolBox(10, 0, 18, height());
    const double symbolSize = 13;
    SymbolCatalog::paint(painter,
                         QRectF(symbolBox.center().x() - symbolSize / 2,
                                symbolBox.center().y() - symbolSize / 2, symbolSize, symbolSize),
                         toQString(sidebarSymbol(section_)),
                         (selected ? Theme::signal : Theme::inkSecondary).resolve(*this));
}

// --- Sidebar ---------------------------------------------------------------------------------

Sidebar::Sidebar(AppModel& model, QWidget* parent)
    : GlassSurface(22, Theme::glassStrong, true, parent), model_(model),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)), list_(new QVBoxLayout),
      liftButton_(new PlainButton(this)), diskButton_(new PlainButton(this)),
      diskName_(new TokenLabel(QString(), uiFont(11), Theme::inkSecondary)),
      diskFree_(new TokenLabel(QString(), uiFont(11, QFont::DemiBold), Theme::ink)),
      diskBar_(new DiskBar(5)) {
    // The order of the additions to card is the order from top to bottom: brand, list, footer.
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(sidebarWidth);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    card->addSpacing(14);

    auto* brandRow = new QHBoxLayout;
    brandRow->setContentsMargins(14, 0, 14, 16);
    brandRow->addWidget(new BrandMark(38, this));
    brandRow->addStretch(1);
    card->addLayout(brandRow);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarSections"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bars are hidden, but a list taller than the window can still be scrolled with the wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder follows the viewport's width, so the rows fill it.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* listHolder = new QWidget;
    listHolder->setAutoFillBackground(false);
    list_->setParent(nullptr);
    // Makes listHolder the layout's parent widget, which rebuildRows later asks for as the parent
    // of new rows.
    listHolder->setLayout(list_);
    list_->setContentsMargins(8, 2, 8, 0);
    list_->setSpacing(2);
    scroll->setWidget(listHolder);
    // The list lies on the glass: neither the scroll area nor its content paints a background.
    scroll->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this property on for the widget it is given.
    listHolder->setAutoFillBackground(false);
    // The only stretch in the card: the list takes the spare height and the footer stays at the
    // bottom.
    card->addWidget(scroll, 1);

    // Footer: the emergency action, then the start-up disk.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 10, 16, 14);
    footer->setSpacing(8);

    liftButton_->setObjectName(QStringLiteral("liftAllLimits"));
    liftButton_->setToolTip(SidebarText::liftLimitsHelp);
    liftButton_->setAccessibleName(SidebarText::liftLimits);
    {
        auto* layout = new QHBoxLayout(liftButton_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        auto* symbol = new SymbolView(SidebarText::liftLimitsSymbol, 11, Theme::bad, QSize(13, 13),
                                      liftButton_);
        auto* text = new TokenLabel(SidebarText::liftLimits, uiFont(11, QFont::DemiBold),
                                    Theme::bad, liftButton_);
        // The cast holds because the initialiser list made both buttons as PlainButton, whose
        // adopt the base class lacks.
        static_cast<PlainButton*>(liftButton_)->adopt(*symbol);
        static_cast<PlainButton*>(liftButton_)->adopt(*text);
        layout->addWidget(symbol);
        layout->addWidget(text);
        layout->addStretch(1);
    }
    connect(liftButton_, &QAbstractButton::clicked, this, &Sidebar::liftAllLimits);
    footer->addWidget(liftButton_);

    diskButton_->setObjectName(QStringLiteral("startupDisk"));
    {
        auto* layout = new QVBoxLayout(diskButton_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        diskName_->setObjectName(QStringLiteral("startupDiskName"));
        diskFree_->setObjectName(QStringLiteral("startupDiskFree"));
        auto* freeWord = new TokenLabel(SidebarText::free, uiFont(11), Theme::inkSecondary);
        // The name, the figure and the word differ in weight, so they are lined up by baseline.
        line->addWidget(diskName_, 0, Qt::AlignBaseline);
        line->addStretch(1);
        line->addSpacing(6);
        line->addWidget(diskFree_, 0, Qt::AlignBaseline);
        line->addWidget(freeWord, 0, Qt::AlignBaseline);
        freeWord->setParent(diskButton_);
        static_cast<PlainButton*>(diskButton_)->adopt(*freeWord);
        layout->addLayout(line);
        layout->addWidget(diskBar_);
        // These three were made without a parent in the initialiser list. They become children of
        // the button here, and their clicks pass to it.
        for (QWidget* child : {static_cast<QWidget*>(diskName_), static_cast<QWidget*>(diskFree_),
                               static_cast<QWidget*>(diskBar_)}) {
            child->setParent(diskButton_);
            static_cast<PlainButton*>(diskButton_)->adopt(*child);
        }
    }
    // The whole disk block works as a shortcut to the storage section.
    connect(diskButton_, &QAbstractButton::clicked, this, [this] { model_.go(AppSection::disk); });
    footer->addWidget(diskButton_);
    card->addLayout(footer);

    // Each signal stands for something that rebuildRows or rebuildFooter reads. A new figure in
    // either needs its signal followed here, or it stays old until another one fires.
    refresh_->follow(&model_, &AppModel::sectionDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::capabilitiesDidChange);
    refresh_->follow(&model_.live(), &LiveModel::activeAlertsDidChange);
    refresh_->follow(&model_.index(), &IndexModel::scanningDidChange);
    // The Clean up figures leave out what was moved away.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removedIDsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    for (const auto change :
         {&QuarantineModel::quarantineDidChange, &QuarantineModel::quarantineBytesDidChange,
          &QuarantineModel::systemQuarantineDidChange}) {
        refresh_->follow(&model_.quarantine(), change);
    }
    refresh_->follow(&model_.cleanup(), &CleanupModel::proposalsDidChange);
    refresh_->follow(&model_.cleanup(), &CleanupModel::modelTaskDidChange);
    refresh_->follow(&model_.policies(), &PolicyModel::activePoliciesDidChange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    // The first fill; until now the list has no rows and the disk labels are empty.
    rebuild();
}

// Null when the section has no row at present. The pointer is good only until the list is next
// rebuilt.
SidebarRow* Sidebar::row(AppSection section) const {
    const auto found = rows_.find(section);
    return found == rows_.end() ? nullptr : found->second;
}

// Collects in one place what the badges depend on, so that the rows of one refresh are judged by
// the same figures.
SidebarFigures Sidebar::figuresOf(const AppModel& model) {
    SidebarFigures figures;
    figures.activeAlertCount = model.live().activeAlerts().size();
    figures.activityAlerts = model.live().activityAlerts();
    // Either a running scan or a pending model task counts as work in progress.
    figures.cleanupWorking = model.index().scanning() || model.cleanup().modelTask().has_value();
    figures.recommendedBytes = model.cleanupTotals().recommended;
    const QuarantineTotals quarantine = model.quarantine().quarantineTotals();
    figures.quarantineCount = quarantine.count;
    figures.quarantineBytes = quarantine.bytes;
    return figures;
}

void Sidebar::rebuild() {
    rebuildRows();
    rebuildFooter();
}

// Works in two steps: it makes the rows again if the blocks changed, then sets selection and badge
// on the rows there are.
void Sidebar::rebuildRows() {
    const auto blocks = sidebarBlocks(model_.systemFacts().capabilities());
    if (blocks != shownBlocks_) {
        // The rows change only when Battery comes or goes; rebuild the list then.
        design::clearLayout(*list_, design::RowWidgets::deleteNow);
        // The map holds plain pointers to the rows just cleared from the list, so it is emptied
        // before new ones go in.
        rows_.clear();
        QWidget* holder = list_->parentWidget();
        for (std::size_t block = 0; block < blocks.size(); ++block) {
            // A divider goes between blocks only: three blocks have two, and none stands above the
            // first.
            if (block > 0) {
                list_->addWidget(new Divider(holder));
            }
            for (const AppSection section : blocks[block]) {
                auto* row = new SidebarRow(section, holder);
                // The section is captured by value, since the loop variable is gone when the click
                // comes. The row only asks the model to go there.
                connect(row, &QAbstractButton::clicked, this,
                        [this, section] { model_.go(section); });
                list_->addWidget(row);
                rows_[section] = row;
            }
        }
        // Holds the rows at the top when the list is taller than they are. It belongs to the
        // layout's items, so it is added again with each new list.
        list_->addStretch(1);
        // Remembered so that the next refresh with the same blocks leaves the rows, and the scroll
        // position, alone.
        shownBlocks_ = blocks;
    }
    const SidebarFigures figures = figuresOf(model_);
    for (const auto& [section, row] : rows_) {
        // Run on every refresh, for every row. This also clears the row selected before, since at
        // most one section equals the model's.
        row->setSelected(model_.section() == section);
        row->setBadge(sidebarBadge(section, figures));
    }
}

// Shows or hides the two footer buttons and fills in the disk's figures.
void Sidebar::rebuildFooter() {
    // The button is there only while a policy is active, so it disappears on the refresh after the
    // last one is reverted.
    liftButton_->setVisible(!model_.policies().activePolicies().empty());
    const auto summary = sidebarDiskSummary(homeVolume(model_));
    // Without a summary the whole disk block is hidden and the old texts stay unseen; they are
    // written again before it is next of use.
    diskButton_->setVisible(summary.has_value());
    if (!summary) {
        return;
    }
    diskName_->setText(QString::fromStdString(summary->name));
    diskFree_->setText(QString::fromStdString(summary->freeBytes));
    diskButton_->setToolTip(QString::fromStdString(summary->help));
    // The labels inside are separate widgets, so the button needs a name that reads name, free
    // figure and word as one.
    diskButton_->setAccessibleName(QString::fromStdString(summary->name) + QStringLiteral(", ") +
                                   QString::fromStdString(summary->freeBytes) +
                                   QString::fromLatin1(SidebarText::free));
    // The bar takes its totals from homeCleanupTotals, while the badge figures in figuresOf come
    // from cleanupTotals; a change to one does not reach the other by itself.
    const auto totals = homeCleanupTotals(model_);
    diskBar_->setFigures(summary->total, summary->free, totals.recommended, totals.yourCall);
}

// Reverts through the model only. The button's visibility is left to rebuildFooter, which runs
// when the active policies change.
void Sidebar::liftAllLimits() {
    model_.policies().revertAll();
}

} // namespace orvane
