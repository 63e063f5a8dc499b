/*
 * Swaps the application-wide Qt palette for the one matching the requested appearance.
 */
#include "OrvaneApp/Design/ApplicationAppearance.hpp"

#include <QApplication>
#include <QPalette>

namespace orvane::design {

void applyAppearance(Appearance appearance) {
    QApplication::setPalette(paletteFor(appearance));
}

} // namespace orvane::design
