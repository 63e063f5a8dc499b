#pragma once
// The symbols the screens name, mapped to symbolic icons of the Adwaita theme. The theme is
// pinned (the distribution's package, read from its scalable folder) so that renders are the
// same everywhere; the icons are single-colour shapes that the painter recolours. Naming a
// symbol that has no entry is a programming fault: it throws instead of drawing a blank, and
// the catalogue's test loads every entry's file.

#include <QColor>
#include <QImage>
#include <QString>
#include <span>

class QPainter;
class QRectF;
class QSize;

namespace orvane::design {

class SymbolCatalog {
public:
    struct Entry {
        // The name the screens use, e.g. "info.circle".
        const char* symbol;
        // The theme icon, context folder and name without "-symbolic.svg".
        const char* icon;
    };

    SymbolCatalog() = delete;

    static std::span<const Entry> entries();

    // The icon file of `symbol`. Throws std::out_of_range for a symbol with no entry.
    static QString iconPath(QStringView symbol);

    // `symbol` drawn in `colour` into an image of `logicalSize` at `devicePixelRatio`.
    static QImage image(QStringView symbol, const QSize& logicalSize, double devicePixelRatio,
                        const QColor& colour);

    // Draws `symbol` in `colour`, fitted and centred in `target`, at the painter's resolution.
    static void paint(QPainter& painter, const QRectF& target, QStringView symbol,
                      const QColor& colour);
};

} // namespace orvane::design
