#include "OrvaneApp/Views/MessageBoxWidth.hpp"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace orvane {

namespace {

// What the box adds around its informative text: the icon's column and the margins.
constexpr int besideTheText = 120;
// Beyond this the box stops growing with its screen, as message boxes do.
constexpr int widest = 760;

} // namespace

void widenToShow(QMessageBox& box, const QString& line) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    const QFontMetrics metrics(informative != nullptr ? informative->font() : box.font());
    int limit = widest;
    if (const QScreen* screen = box.screen()) {
        limit = std::min(limit, screen->availableGeometry().width() - besideTheText);
    }
    const int width = std::min(metrics.horizontalAdvance(line) + besideTheText, limit);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace orvane
