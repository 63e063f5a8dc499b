#include "OrvaneApp/Design/Motion.hpp"

#include <QApplication>
#include <QPointF>

namespace orvane::design {

bool desktopAnimates() {
    return QApplication::isEffectEnabled(Qt::UI_General);
}

QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace orvane::design
