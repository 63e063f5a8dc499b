/*
 * Keeps the motion preference in two application-wide places: Qt's general effect switch, read by
 * desktopAnimates(), and a property on the application object, read by desktopReducesMotion().
 */
#include "OrvaneApp/Design/Motion.hpp"

#include "OrvaneApp/Design/ProgressBar.hpp"

#include <QApplication>
#include <QPointF>

namespace orvane::design {

namespace {

// Kept on the application object, which every view can reach and which ends with the views.
constexpr const char* reduceMotionProperty = "orvane.reduceMotion";

} // namespace

bool desktopAnimates() {
    return QApplication::isEffectEnabled(Qt::UI_General);
}

bool desktopReducesMotion() {
    // A property that was never set reads as false.
    return qApp != nullptr && qApp->property(reduceMotionProperty).toBool();
}

void applyMotionPreference(bool reduce) {
    QApplication::setEffectEnabled(Qt::UI_General, !reduce);
    // Stored before the bars are told, so that a bar asking desktopReducesMotion() at that moment
    // gets the new value. The application object must exist by now.
    qApp->setProperty(reduceMotionProperty, reduce);
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* bar = qobject_cast<ProgressBar*>(widget)) {
            bar->motionPreferenceChanged();
        }
    }
}

QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The second control point is level with the end, so the speed falls to zero on arrival.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace orvane::design
