/*
 * Builds the child widgets of one list row in the constructor and later paints only the selection
 * behind them. From left to right come the picture, a text column that takes the spare width, and
 * then either a busy label or the badges and the size. The content is copied into the row, where
 * paintEvent reads its selected flag again. Nothing here changes the children after construction,
 * so a row for new content has to be a new object.
 */
#include "OrvaneApp/Views/Applications/AppRow.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {
constexpr double cornerRadius = 10;
// Applied to the text column only, so the picture and the busy label are not faded with it.
constexpr double removingOpacity = 0.45;
constexpr int iconSide = 26;
} // namespace

AppRow::AppRow(const AppRowContent& content, IconCache& icons, QWidget* parent)
    : QAbstractButton(parent), content_(content) {
    setText(QString::fromStdString(content.name));
    setAccessibleName(text());
    // Checked while selected, which assistive technologies read as the selected row.
    setCheckable(true);
    // A button that is not checkable ignores setChecked, so this must come after setCheckable.
    setChecked(content.selected);
    setEnabled(!content.removing);
    // QAbstractButton brings no size hint of its own, so the fixed height is the one the row's
    // layout asks for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    PointerOnHover::attach(*this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    const QIcon icon = icons.icon(QString::fromStdString(content.iconPath));
    // The fallback symbol gets the same 26 by 26 box as a real icon, so names start at the same
    // place in both cases.
    if (icon.isNull()) {
        row->addWidget(new SymbolView(QStringLiteral("square.grid.2x2"), 22, Theme::inkSecondary,
                                      QSize(iconSide, iconSide), this));
    } else {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("appIcon"));
        picture->setFixedSize(iconSide, iconSide);
        // The device pixel ratio asks for a picture sharp on dense screens: at a ratio of 2, up to
        // 52 by 52 pixels shown in the 26 by 26 box.
        picture->setPixmap(icon.pixmap(QSize(iconSide, iconSide), devicePixelRatioF()));
        row->addWidget(picture);
    }

    auto* column = new QWidget(this);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    // Names and versions on one line, cut at their end: the size column stays in view.
    auto* name =
        new ElidedLabel(text(), uiFont(12.5, content.selected ? QFont::DemiBold : QFont::Medium),
                        Theme::ink, Qt::ElideRight, column);
    name->setObjectName(QStringLiteral("appName"));
    lines->addWidget(name);
    if (content.subtitle) {
        auto* subtitle = new ElidedLabel(QString::fromStdString(*content.subtitle), uiFont(11),
                                         Theme::inkTertiary, Qt::ElideRight, column);
        subtitle->setObjectName(QStringLiteral("appSubtitle"));
        lines->addWidget(subtitle);
    }
    if (content.removing) {
        auto* fade = new QGraphicsOpacityEffect(column);
        fade->setOpacity(removingOpacity);
        // The column takes ownership of the effect.
        column->setGraphicsEffect(fade);
    }
    // The only stretch in the row, which pushes what follows to the right edge.
    row->addWidget(column, 1);

    if (content.removing) {
        auto* busy = new BusyLabel(
            QString::fromStdString(!content.busyText.empty() ? content.busyText
                                   : content.quitting        ? ApplicationsText::waitingToQuit
                                                      : ApplicationsText::movingToQuarantine),
            this);
        busy->setObjectName(QStringLiteral("appBusy"));
        row->addWidget(busy);
        // A row being removed ends here, without badges or size, even when its content has them.
        return;
    }
    if (content.notRemoved) {
        row->addWidget(
            new Badge(QString::fromUtf8(ApplicationsText::notRemovedBadge), Theme::warn, this));
    }
    if (content.signatureBadge) {
        row->addWidget(
            new Badge(QString::fromStdString(*content.signatureBadge), Theme::warn, this));
    }
    auto* size =
        new TokenLabel(QString::fromStdString(content.size), uiFont(11), Theme::inkSecondary, this);
    size->setObjectName(QStringLiteral("appSize"));
    row->addWidget(size);
}

void AppRow::paintEvent(QPaintEvent*) {
    // Follows the content given at construction and not isChecked(), so a click alone does not
    // move the highlight.
    if (!content_.selected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves the bottom pixel for the shadow: in a row 40 high the shape spans 0 to 39 and the
    // shadow 1 to 40. The shadow is filled first so that the shape lies over it.
    const QRectF area = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath shadow;
    shadow.addRoundedRect(area.translated(0, 1), cornerRadius, cornerRadius);
    painter.fillPath(shadow, withOpacity(Theme::plainBlack.resolve(*this), 0.06));
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(shape, Theme::selection.resolve(*this));
}

} // namespace orvane
