#pragma once
// The tray item's icon: a square made for the 22 to 24 pixels a StatusNotifierItem host draws,
// where the wide status image would shrink to a smudge. It shows one figure as large as the
// square allows, or, when no figure reads at that size (or the machine is hot, or nothing is
// chosen), the brand glyph (the thermometer when hot) with a dot. Everything is drawn in the
// given colour, the machine's state colour; the tooltip carries every figure.

#include "OrvaneApp/Views/Shell/TrayText.hpp"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <span>

namespace orvane::TrayIconImage {

// The sides, in pixels, the icon is drawn at for the tray.
inline constexpr int sides[] = {22, 24};
// Below this pixel size a figure no longer reads on a panel.
inline constexpr int smallestFigurePixels = 9;

enum class Mark { figure, glyph };

// What the square of `side` pixels shows for these cells.
Mark mark(std::span<const TrayCell> cells, bool hot, int side);

// The pixel size of the figure's font in a square of `side`, or 0 when it does not fit at a
// readable size.
int figurePixels(const QString& figure, int side);

// The square of `side` pixels at `scale` device pixels per pixel (device pixel ratio `scale`).
QImage image(std::span<const TrayCell> cells, bool hot, const QColor& colour, int side,
             double scale = 1);

// Every side at scale 1 and 2, for the tray to pick from.
QIcon icon(std::span<const TrayCell> cells, bool hot, const QColor& colour);

} // namespace orvane::TrayIconImage
