/*
 * Stacks a search and toggle line, a count line, the rows and a pager in one card, and keeps no
 * list state of its own beyond the row widgets on show. Content arrives through a single call that
 * replaces the whole page of rows and sets the count and the pager together, so the three agree.
 * Edits in the controls are passed straight on as signals and change nothing here; the list looks
 * different only once its owner calls back with new rows.
 */
#include "OrvaneApp/Views/Applications/InstalledList.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {
constexpr int searchWidth = 220;
constexpr int searchNarrowest = 130;
} // namespace

InstalledList::InstalledList(QWidget* parent)
    : QWidget(parent), card_(new Card(std::nullopt, 14, this)),
      search_(new SearchField(QString::fromUtf8(ApplicationsText::searchApps), searchWidth)),
      system_(new QCheckBox(QString::fromUtf8(ApplicationsText::systemApps))),
      count_(new TokenLabel(QString(), tokenFont(FontToken::micro), Theme::inkTertiary)),
      rowsLayout_(new QVBoxLayout), pager_(new Pager(0, ApplicationsText::installedPageSize, 0)),
      icons_(std::make_unique<IconCache>()) {
    setObjectName(QStringLiteral("installedList"));
    setMinimumWidth(narrowestWidth);
    setMaximumWidth(width);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);

    auto* controls = new QHBoxLayout;
    // The search field gives up width first when the list narrows.
    search_->setMinimumWidth(searchNarrowest);
    search_->setMaximumWidth(searchWidth);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    controls->addWidget(search_, 1);
    system_->setObjectName(QStringLiteral("systemAppsToggle"));
    system_->setFont(uiFont(12));
    controls->addWidget(system_);
    card_->content().addLayout(controls);
    count_->setObjectName(QStringLiteral("appCount"));
    card_->content().addWidget(count_);
    rowsLayout_->setSpacing(0);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    card_->content().addLayout(rowsLayout_);
    pager_->setObjectName(QStringLiteral("appPager"));
    card_->content().addWidget(pager_);

    connect(search_, &SearchField::textChanged, this, &InstalledList::queryEdited);
    connect(system_, &QCheckBox::toggled, this, &InstalledList::systemToggled);
    connect(pager_, &Pager::pageChosen, this, &InstalledList::pageChosen);
}

InstalledList::~InstalledList() = default;

// Asks for the full 360 whatever the contents would like, and leaves the height to the layout.
// With the Preferred policy and the minimum set in the constructor, a tight window can shrink the
// list to 280, and spare room never widens it past 360.
QSize InstalledList::sizeHint() const {
    return {width, QWidget::sizeHint().height()};
}

// Both the count line and the pager take `total`, which covers all pages, while `rows` holds one
// page only.
void InstalledList::show(const std::vector<AppRowContent>& rows, int total, int page) {
    count_->setText(QString::fromStdString(installedCountLabel(total)));
    // The rows are deleted at once, which also takes them out of the layout, so pointers obtained
    // from rows() before this call must not be used after it.
    for (auto* row : rows_) {
        delete row;
    }
    rows_.clear();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto* row = new AppRow(rows[index], *icons_, this);
        row->setObjectName(QStringLiteral("appRow"));
        // The index is captured by value and counts from the top of this page, so the receiver has
        // to look it up in the same page of rows it passed in.
        connect(row, &QAbstractButton::clicked, this,
                [this, index] { Q_EMIT rowClicked(static_cast<int>(index)); });
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    pager_->setState(total, ApplicationsText::installedPageSize, page);
}

QString InstalledList::countText() const {
    return count_->text();
}

} // namespace orvane
