#pragma once
// The tray item's status image: up to six live figures side by side in a 22-point high
// picture, each a small symbol and a right-aligned number, in columns of two. Drawn in black
// on transparent (the desktop tints a template), anew on every call; nothing is cached.
//
// A StatusNotifierItem carries any pixmap, so this image is the tray item's icon, tinted by
// the item.

#include "OrvaneApp/Views/Shell/TrayText.hpp"

#include <QImage>
#include <optional>
#include <span>

namespace orvane::MenuBarImage {

// The width in points of the brand glyph.
double brandWidth();

// The width in points of the image of `cells`.
double width(std::span<const TrayCell> cells, bool hot);

// The room the image has beside a camera notch: screens here have none, so there is no limit.
std::optional<double> room();

// The longest prefix of `cells` whose image fits `room`.
std::vector<TrayCell> fitting(const std::vector<TrayCell>& cells, std::optional<double> room,
                              bool hot);

// The image at `scale` pixels per point (at least 2); its device pixel ratio is the scale.
QImage image(std::span<const TrayCell> cells, bool hot, double scale = 2);

} // namespace orvane::MenuBarImage
