#pragma once
// The desktop's icon theme for QIcon::fromTheme. Without a platform theme of the desktop (a
// plain X or Wayland session, the offscreen renders) Qt knows only "hicolor", which holds few
// of the icons desktop entries name; the installed full theme is used then.

namespace orvane::design {

// Adds the freedesktop icon folders Qt was not told of (the user's and the system's flatpak
// exports among them, whether or not XDG_DATA_DIRS names them), then sets the icon theme to the
// first installed of the common full themes when Qt has none or only "hicolor"; "hicolor" stays the
// fallback either way. Call once after the application object exists.
void useInstalledIconTheme();

} // namespace orvane::design
