#pragma once
// The design system's components side by side in their states: the first render of
// `kestrin-screens`, kept as goldens so that a change to a component shows up.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize componentGallerySize{1160, 2180};

std::unique_ptr<QWidget> buildComponentGallery();

} // namespace orvane::screens
