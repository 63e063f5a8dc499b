/*
 * Turns symbol names into recoloured icon images and draws them. A name is looked up in a fixed
 * table to get a file path, the SVG is rendered at the device's pixel size, its colours are
 * replaced by the one asked for, and the result is kept in Qt's application-wide pixmap cache.
 * Painting goes through the same image path, so a repeated paint at the same size and colour can
 * skip both the file and the rendering. The shared cache holds pixmaps, which ties image and paint
 * to the GUI thread.
 */
#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QPainter>
#include <QPixmapCache>
#include <QRectF>
#include <QSvgRenderer>
#include <array>
#include <cmath>
#include <stdexcept>

namespace orvane::design {

namespace {

// The icon theme the distribution's adwaita-icon-theme package installs.
constexpr const char* themeFolder = "/usr/share/icons/Adwaita/scalable/";

// Ordered by symbol for reading; looked up linearly (a few dozen entries).
constexpr std::array<SymbolCatalog::Entry, 76> catalogue{{
    {"airplane", "status/airplane-mode"},
    {"archivebox", "mimetypes/package-x-generic"},
    {"arrow.down", "actions/go-down"},
    {"arrow.triangle.turn.up.right.diamond", "actions/go-jump"},
    {"arrow.up", "actions/go-up"},
    {"arrow.uturn.backward", "actions/edit-undo"},
    {"arrow.uturn.backward.circle.fill", "actions/edit-undo"},
    {"battery.0", "status/battery-level-0"},
    {"battery.100", "status/battery-level-100"},
    {"battery.25", "status/battery-level-20"},
    {"battery.50", "status/battery-level-50"},
    {"battery.75", "status/battery-level-70"},
    {"battery.75percent", "status/battery-level-70"},
    {"bell", "legacy/preferences-system-notifications"},
    {"bolt.fill", "devices/thunderbolt"},
    {"brain", "categories/applications-science"},
    {"checkmark", "actions/object-select"},
    {"checkmark.circle", "emblems/emblem-ok"},
    {"checkmark.circle.fill", "emblems/emblem-ok"},
    {"checkmark.seal", "emblems/emblem-default"},
    {"checkmark.seal.fill", "emblems/emblem-default"},
    {"chevron.down", "ui/pan-down"},
    {"chevron.left", "ui/pan-start"},
    {"chevron.right", "ui/pan-end"},
    {"chevron.up", "ui/pan-up"},
    {"circle.fill", "ui/radio-checked"},
    {"circle.lefthalf.filled", "ui/radio-mixed"},
    {"cpu", "devices/computer"},
    {"delete.left", "actions/edit-clear"},
    {"doc", "mimetypes/text-x-generic"},
    {"ellipsis", "actions/view-more-horizontal"},
    {"ellipsis.circle", "actions/view-more-horizontal"},
    {"exclamationmark", "actions/mail-mark-important"},
    {"exclamationmark.circle", "status/dialog-error"},
    {"exclamationmark.octagon", "actions/process-stop"},
    {"exclamationmark.triangle", "status/dialog-warning"},
    {"exclamationmark.triangle.fill", "status/dialog-warning"},
    {"externaldrive.badge.xmark", "devices/drive-removable-media"},
    {"eye", "actions/view-reveal"},
    {"folder", "places/folder"},
    {"folder.fill", "places/folder"},
    {"gearshape", "emblems/emblem-system"},
    {"hand.raised", "devices/auth-fingerprint"},
    {"heart.text.square", "emblems/emblem-favorite"},
    {"house", "actions/go-home"},
    {"icloud.slash", "status/network-offline"},
    {"info.circle", "status/dialog-information"},
    {"internaldrive", "devices/drive-harddisk-system"},
    {"link", "actions/insert-link"},
    {"lock", "status/changes-prevent"},
    {"lock.circle", "status/changes-prevent"},
    {"lock.fill", "status/changes-prevent"},
    {"lock.open", "status/changes-allow"},
    {"lock.open.display", "devices/video-display"},
    {"lock.shield", "status/security-high"},
    {"magnifyingglass", "actions/system-search"},
    {"memorychip", "devices/media-flash"},
    {"minus.circle", "actions/list-remove"},
    {"nosign", "actions/action-unavailable"},
    {"person.badge.key", "status/dialog-password"},
    {"questionmark.circle", "legacy/help-browser"},
    {"ruler", "legacy/preferences-system-details"},
    {"shippingbox", "mimetypes/package-x-generic"},
    {"sparkles", "actions/star-new"},
    {"square.grid.2x2", "actions/view-app-grid"},
    {"stop.fill", "actions/media-playback-stop"},
    {"terminal", "legacy/utilities-terminal"},
    {"thermometer.high", "status/power-profile-performance"},
    {"thermometer.medium", "status/power-profile-balanced"},
    {"trash", "places/user-trash"},
    {"tray", "status/folder-open"},
    {"waveform.path.ecg", "legacy/preferences-system-details"},
    {"wrench.and.screwdriver", "categories/applications-engineering"},
    {"xmark", "ui/window-close"},
    {"xmark.circle.fill", "actions/edit-clear"},
    {"xmark.octagon.fill", "actions/process-stop"},
}};

} // namespace

// The span views a constant table with static storage, so it stays valid for the life of the
// program.
std::span<const SymbolCatalog::Entry> SymbolCatalog::entries() {
    return catalogue;
}

QString SymbolCatalog::iconPath(QStringView symbol) {
    for (const auto& entry : catalogue) {
        // The match is exact and case-sensitive. "trash" gives the theme folder followed by
        // "places/user-trash-symbolic.svg"; whether that file exists is not checked here.
        if (symbol == QLatin1String(entry.symbol)) {
            return QLatin1String(themeFolder) + QLatin1String(entry.icon) +
                   QLatin1String("-symbolic.svg");
        }
    }
    throw std::out_of_range("The symbol \"" + symbol.toString().toStdString() +
                            "\" has no icon in the symbol catalogue.");
}

QImage SymbolCatalog::image(QStringView symbol, const QSize& logicalSize, double devicePixelRatio,
                            const QColor& colour) {
    // Looked up before the cache, so an unknown symbol throws whatever has been drawn before.
    const QString path = iconPath(symbol);
    // Rounded up to whole pixels: 13 logical at a ratio of 1.5 is 19.5, so 20 pixels.
    const QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    // The key holds all that decides the pixels: file, pixel size and colour with its alpha, as
    // eight hex digits. Symbols that share an icon, such as "lock" and "lock.fill", share an
    // entry, and so do 16 at ratio 2 and 32 at ratio 1. Anything new that changes the rendering
    // has to join the key, or old images would be returned for it.
    const QString key = QStringLiteral("orvane.symbol:%1:%2x%3:%4")
                            .arg(path)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(colour.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        QImage found = cached.toImage();
        // The ratio is not part of the key and the pixmap was stored without one, so it has to be
        // set on a hit as well as after a fresh render.
        found.setDevicePixelRatio(devicePixelRatio);
        return found;
    }

    QSvgRenderer renderer(path);
    // A missing or unreadable file throws before anything is cached, so a later call tries the
    // file again.
    if (!renderer.isValid()) {
        throw std::runtime_error("The icon of the symbol \"" + symbol.toString().toStdString() +
                                 "\" could not be read from " + path.toStdString() + ".");
    }
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the recolouring below takes its coverage from the
    // alpha found here, so the image must start out transparent.
    result.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted for the cache and
        // returned.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Symbolic icons are one shape: keep its coverage, take the colour given.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // With SourceIn the fill is multiplied by the alpha already there: a pixel half covered by
        // the icon, filled with a colour of opacity 0.5, ends at 0.25, and uncovered pixels stay
        // clear.
        painter.fillRect(result.rect(), colour);
    }
    QPixmapCache::insert(key, QPixmap::fromImage(result));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void SymbolCatalog::paint(QPainter& painter, const QRectF& target, QStringView symbol,
                          const QColor& colour) {
    const double side = std::min(target.width(), target.height());
    // Only the device's own ratio counts; a scale set on the painter does not make the rendered
    // image larger.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The side is rounded to a whole number, so a target of 12.8 draws at 13 and reaches 0.1 past
    // each edge, still on the same centre.
    const QSize logical(static_cast<int>(std::round(side)), static_cast<int>(std::round(side)));
    const QImage icon = image(symbol, logical, ratio, colour);
    const QRectF placed(target.center().x() - logical.width() / 2.0,
                        target.center().y() - logical.height() / 2.0, logical.width(),
                        logical.height());
    // Drawing into a rectangle scales the image to fit it, which absorbs the pixels gained by
    // rounding up in image.
    painter.drawImage(placed, icon);
}

} // namespace orvane::design
