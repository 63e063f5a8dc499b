#pragma once
// The renders of `kestrin-screens`: every screen in named fixture states, drawn offscreen in
// light and dark into `<screen>-<state>-<light|dark>.png` (with "@2x" before ".png" at scale 2).
// Adding a render is one entry in `screenRenders()`: a function that builds the screen's root
// widget for a fixture state, and the window size it is drawn at.

#include "OrvaneApp/Design/Theme.hpp"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::screens {

struct ScreenRender {
    QString screen;
    QString state;
    // Empty for a render inside the main window at its smallest, whose size is measured.
    QSize size;
    std::function<std::unique_ptr<QWidget>()> build;
    std::vector<double> scales{1};
    // Kept as exact goldens under Tests/Goldens/ (the design system's components).
    bool golden = false;
    // What a person does on the shown screen to reach the state, for states that only come
    // about on a screen already on display (widgets made while it shows are laid out late).
    std::function<void(QWidget&)> afterShown = {};
};

const std::vector<ScreenRender>& screenRenders();

// The size the render is drawn at.
QSize renderSize(const ScreenRender& render);

QString renderFileName(const ScreenRender& render, design::Appearance appearance, double scale);

// Builds the screen with the appearance's palette, shows it offscreen at the render's size and
// lets its layouts and loads settle.
std::unique_ptr<QWidget> layOutScreen(const ScreenRender& render, design::Appearance appearance);

// Builds the screen, gives it the appearance's palette and paints it at `scale`.
QImage renderScreen(const ScreenRender& render, design::Appearance appearance, double scale);

} // namespace orvane::screens
