#pragma once
// Renders of the Activity screen's process table and its sheets: the table flat (with the
// Network column) and as a tree, a row's actions menu, the throttle confirmation and the detail
// sheet, the CPU limits card and the Limits tab, all over the screen model's
// desktop session.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize processTableSize{1120, 900};
inline constexpr QSize processSheetSize{640, 620};
inline constexpr QSize limitsCardSize{1120, 420};
inline constexpr QSize policyPanelSize{1120, 1560};

enum class ProcessScreen {
    flat,
    tree,
    menu,
    throttleSheet,
    // Where the app in front cannot be known (a Wayland session).
    throttleSheetWithoutFront,
    backgroundSheet,
    detailSheet,
    limitsCard,
    policyPanel,
};

std::unique_ptr<QWidget> buildProcessScreen(ProcessScreen screen);

} // namespace orvane::screens
