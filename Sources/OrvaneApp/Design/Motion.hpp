#pragma once
// How views move: only where the desktop animates its own controls (a desktop with effects
// turned off, and the offscreen renders and tests, see every change at once), and then along
// one ease-out curve, fast at first and settling gently.

#include <QEasingCurve>

namespace orvane::design {

// Whether a view animates a change of its state, or takes the new state at once.
bool desktopAnimates();

// Whether the user asked the desktop for reduced motion: moving sheens and sweeps rest.
bool desktopReducesMotion();

// Follows the desktop's motion preference in the whole application: transitions animate
// exactly when the desktop's own do, and every progress view, shown or later made, stops its
// sheen and sweep while motion is reduced.
void applyMotionPreference(bool reduce);

// The curve of every short transition into a new state: a cubic ease-out.
QEasingCurve easeOut();

} // namespace orvane::design
