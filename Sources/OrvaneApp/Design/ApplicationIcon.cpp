/*
 * Builds the application icon from an SVG in Qt's resources.
 */
#include "OrvaneApp/Design/ApplicationIcon.hpp"

namespace orvane::design {

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/kestrin/kestrin-app.svg"));
}

} // namespace orvane::design
