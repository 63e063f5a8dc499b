#pragma once
// The design system's charts, treemap, progress views, badges, meters and list controls side by
// side: the second render of `kestrin-screens`, kept as goldens. Every input is fixed (data,
// hover time, animation clock), so the render is the same on every run.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize chartGallerySize{1160, 2320};

std::unique_ptr<QWidget> buildChartGallery();

} // namespace orvane::screens
