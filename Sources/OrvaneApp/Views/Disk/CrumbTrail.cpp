/*
 * Shows a folder path as a row of links placed by hand instead of by a Qt layout. setFolders makes
 * a chevron and a link for each name; place then measures the parts through widths, lets fitCrumbs
 * decide which folders show and how wide, and sets the geometry from left to right. A resize only
 * runs place again on the existing links. Folder links and the entries of the "…" menu end in the
 * same signal, folderChosen, which carries the folder's index in the names last given.
 */
#include "OrvaneApp/Views/Disk/CrumbTrail.hpp"

#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Disk/CrumbTrailRules.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"

#include <QFontMetrics>
#include <QMenu>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

// The gap placeAt leaves after a part. The width rules count it twice per crumb, before the
// chevron and before the link, so both sides must use this same value or the trail would overrun
// its computed width.
constexpr int spacing = 4;
// A name shortened before any folder folds keeps about this many characters.
constexpr int readableCharacters = 20;

SymbolView* chevron(QWidget* parent) {
    return new SymbolView(QStringLiteral("chevron.right"), 8, Theme::inkTertiary, QSize(10, 12),
                          parent);
}

LinkButton* link(const QString& text, QWidget* parent) {
    auto* made = new LinkButton(text, uiFont(12), parent);
    // Shortened, a link ends in an ellipsis and shows its whole text in its tooltip.
    made->setElidable(true);
    return made;
}

} // namespace

CrumbTrail::CrumbTrail(QWidget* parent)
    : QWidget(parent), roots_(link(QString::fromUtf8(FolderBrowserText::scannedRoots), this)),
      foldedChevron_(chevron(this)),
      folded_(
          new LinkButton(QString::fromUtf8(FolderBrowserText::foldedFolders), uiFont(12), this)),
      menu_(new QMenu(this)) {
    // Takes spare width but keeps the height of its hint; when space is short it can shrink to
    // minimumSizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    roots_->setObjectName(QStringLiteral("scannedRoots"));
    folded_->setObjectName(QStringLiteral("foldedFolders"));
    folded_->setAccessibleName(QString::fromUtf8(FolderBrowserText::foldedFoldersName));
    menu_->setObjectName(QStringLiteral("foldedFoldersMenu"));
    foldedChevron_->hide();
    folded_->hide();
    connect(roots_, &QAbstractButton::clicked, this, &CrumbTrail::rootsChosen);
    connect(folded_, &QAbstractButton::clicked, this, &CrumbTrail::showMenu);
}

CrumbTrail::~CrumbTrail() = default;

void CrumbTrail::setFolders(const std::vector<QString>& names) {
    names_ = names;
    for (auto* part : chevrons_) {
        delete part;
    }
    for (auto* part : links_) {
        delete part;
    }
    chevrons_.clear();
    links_.clear();
    // names_, chevrons_ and links_ share one index, and place reads all three by it, so a chevron
    // and its link are always added together. The index captured for the click stays right because
    // the links are made anew on each call.
    for (std::size_t at = 0; at < names.size(); ++at) {
        chevrons_.push_back(chevron(this));
        auto* made = link(names[at], this);
        connect(made, &QAbstractButton::clicked, this, [this, at] { Q_EMIT folderChosen(at); });
        links_.push_back(made);
    }
    // The hints depend on the names, so the parent layout has to be told. place is still called
    // directly, because an unchanged size brings no resize event.
    updateGeometry();
    place();
}

CrumbWidths CrumbTrail::widths() const {
    CrumbWidths widths;
    widths.roots = {roots_->sizeHint().width(), roots_->minimumSizeHint().width()};
    // A symbol is as large as its fixed box.
    widths.chevron = foldedChevron_->minimumWidth();
    widths.spacing = spacing;
    widths.folded = folded_->sizeHint().width();
    // With an average character 7 pixels wide this gives 140, the width below which names are not
    // shortened until folding has been tried.
    widths.readable = QFontMetrics(roots_->font()).averageCharWidth() * readableCharacters;
    for (const auto* made : links_) {
        widths.folders.push_back({made->sizeHint().width(), made->minimumSizeHint().width()});
    }
    return widths;
}

// Asks for the whole trail, with nothing folded or shortened: the same fit that fitCrumbs tries
// first.
QSize CrumbTrail::sizeHint() const {
    const CrumbWidths all = widths();
    return {trailWidth(all, TrailFit{std::nullopt, std::vector<CrumbFit>(links_.size())}),
            roots_->sizeHint().height()};
}

// Room for the roots link and the last folder at their shortest, plus the "…" crumb when there is
// more than one folder.
QSize CrumbTrail::minimumSizeHint() const {
    return {narrowestTrail(widths()), roots_->sizeHint().height()};
}

void CrumbTrail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Centres the part vertically, shows it and moves x past it and one gap. A part 12 high in a trail
// 20 high lands at y = 4. A part without a valid size hint uses its minimum height, and none gets
// taller than the trail.
void CrumbTrail::placeAt(QWidget& part, int& x, int width) const {
    const QSize hint = part.sizeHint();
    const int height =
        std::min(hint.isValid() ? hint.height() : part.minimumHeight(), this->height());
    part.setGeometry(x, (this->height() - height) / 2, width, height);
    part.show();
    x += width + spacing;
}

void CrumbTrail::place() {
    const CrumbWidths all = widths();
    const TrailFit fit = fitCrumbs(all, width());
    int x = 0;
    placeAt(*roots_, x, fit.roots.value_or(all.roots.whole));
    const auto foldedAt = fit.foldedAt();
    // Hidden first, since placeAt shows them again only when the loop meets the first folded
    // folder.
    foldedChevron_->setVisible(false);
    folded_->setVisible(false);
    for (std::size_t at = 0; at < links_.size(); ++at) {
        // The "…" crumb takes the place of the first folded folder. With folders 1 and 2 of four
        // folded, the row reads roots, 0, "…", 3. When nothing is folded, the empty optional
        // equals no index.
        if (foldedAt == at) {
            placeAt(*foldedChevron_, x, all.chevron);
            placeAt(*folded_, x, all.folded);
        }
        if (!fit.folders[at].shown) {
            chevrons_[at]->hide();
            links_[at]->hide();
            continue;
        }
        placeAt(*chevrons_[at], x, all.chevron);
        // A fit without a width means the name is shown whole.
        placeAt(*links_[at], x, fit.folders[at].width.value_or(all.folders[at].whole));
    }
    const auto folded = fit.folded();
    if (folded != foldedNow_ || menu_->actions().size() != static_cast<qsizetype>(folded.size())) {
        foldedNow_ = folded;
        menu_->clear();
        QStringList whole;
        for (const std::size_t at : foldedNow_) {
            auto* action = menu_->addAction(names_[at]);
            // Captures the index in the trail, not the position in the menu: with folders 1 and 2
            // folded, the first entry emits 1.
            connect(action, &QAction::triggered, this, [this, at] { Q_EMIT folderChosen(at); });
            whole.push_back(names_[at]);
        }
        folded_->setToolTip(whole.join(QStringLiteral(" › ")));
    }
}

// Opens just below the "…" link, aligned with its left edge. popup returns at once, and the choice
// arrives later through the action's triggered signal.
void CrumbTrail::showMenu() {
    if (!menu_->isEmpty()) {
        menu_->popup(folded_->mapToGlobal(QPoint(0, folded_->height())));
    }
}

} // namespace orvane
