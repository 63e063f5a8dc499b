#include "OrvaneApp/Views/Activity/ProcessIcon.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"

#include <QPainter>
#include <QPainterPath>

namespace orvane {

using namespace design;

ProcessIcon::ProcessIcon(const ProcessSample& process, IconCache& icons, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(side, side);
    if (process.bundlePath) {
        icon_ = icons.icon(QString::fromStdString(*process.bundlePath));
    } else {
        const auto symbol = processSymbol(process);
        symbol_ = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    }
}

void ProcessIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (symbol_.isEmpty()) {
        icon_.paint(&painter, rect());
        return;
    }
    QPainterPath well;
    well.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(well, Theme::well.resolve(*this));
    const QRectF glyph(QPointF(0, 0), QSizeF(11, 11));
    SymbolCatalog::paint(painter, glyph.translated(QRectF(rect()).center() - glyph.center()),
                         symbol_, Theme::inkSecondary.resolve(*this));
}

} // namespace orvane
