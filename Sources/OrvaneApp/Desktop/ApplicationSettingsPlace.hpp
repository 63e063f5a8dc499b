#pragma once
// Where the desktop application's own settings file lives: `$XDG_CONFIG_HOME/Kestrin/
// Kestrin.conf`, the folder the uninstall removes. Earlier builds named no organisation, so Qt
// kept the file in a folder called "Unknown Organization"; a file found there is moved once.

namespace orvane {

// Names the application and its organisation for Qt's settings, then moves an earlier file
// into place when the new place has none. Call before the first QSettings is made.
void useApplicationSettingsPlace();

} // namespace orvane
