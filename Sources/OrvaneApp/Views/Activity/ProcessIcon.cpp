/*
 * Chooses and draws the picture of a process, as a widget of its own or straight into the painter
 * of a view that draws its rows itself. Both ways look for an application icon first, fall back to
 * a symbol, and end in the same drawing helper, which takes an empty symbol to mean that the icon
 * is to be drawn. The widget chooses once, when it is constructed; the static function chooses
 * again on each call.
 */
#include "OrvaneApp/Views/Activity/ProcessIcon.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace orvane {

using namespace design;

namespace {

// A process shows its application's icon: its bundle's, or that of the desktop entry that
// runs its program; none when it has neither.
std::optional<QIcon> applicationIcon(const ProcessSample& process, IconCache& icons) {
    // A bundle path settles the choice: the executable is not tried after it.
    if (process.bundlePath) {
        return icons.icon(QString::fromStdString(*process.bundlePath));
    }
    if (process.executablePath) {
        QIcon icon = icons.iconOfProgram(QString::fromStdString(*process.executablePath));
        // A null icon would paint nothing, so it counts as none and the caller turns to a symbol.
        if (!icon.isNull()) {
            return icon;
        }
    }
    return std::nullopt;
}

} // namespace

ProcessIcon::ProcessIcon(const ProcessSample& process, IconCache& icons, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(side, side);
    if (auto icon = applicationIcon(process, icons)) {
        icon_ = std::move(*icon);
    } else {
        const auto symbol = processSymbol(process);
        symbol_ = toQString(symbol);
    }
}

namespace {

void paintPicture(QPainter& painter, const QRectF& target, const QIcon& icon, const QString& symbol,
                  const QWidget& widget) {
    // Each way out restores the painter, so the render hints don't reach what the caller paints
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (symbol.isEmpty()) {
        icon.paint(&painter, target.toRect());
        painter.restore();
        return;
    }
    QPainterPath well;
    well.addRoundedRect(target, 6, 6);
    painter.fillPath(well, Theme::well.resolve(widget));
    const QRectF glyph(QPointF(0, 0), QSizeF(11, 11));
    // Centres the glyph: in a 24 by 24 target at the origin the centres lie at 12 and 5.5, so it
    // starts at 6.5 on both axes.
    SymbolCatalog::paint(painter, glyph.translated(target.center() - glyph.center()), symbol,
                         Theme::inkSecondary.resolve(widget));
    painter.restore();
}

} // namespace

void ProcessIcon::paint(QPainter& painter, const QRectF& target, const ProcessSample& process,
                        IconCache& icons, const QWidget& widget) {
    if (const auto icon = applicationIcon(process, icons)) {
        paintPicture(painter, target, *icon, QString(), widget);
        return;
    }
    const auto symbol = processSymbol(process);
    paintPicture(painter, target, QIcon(), toQString(symbol), widget);
}

void ProcessIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, QRectF(rect()), icon_, symbol_, *this);
}

} // namespace orvane
