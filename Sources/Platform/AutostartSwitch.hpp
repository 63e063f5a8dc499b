#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// Switches a session start-up entry (a freedesktop autostart desktop entry) on or off for one
// user. The session reads the user's own entry of a name ("~/.config/autostart/<name>") in
// place of a system entry of the same name, so an entry is switched off by the user's copy
// with "Hidden=true" (a copy of the system entry when the user has none) and on again by
// removing that key, or the whole copy when it did nothing but hide the system entry. A
// system entry is never written. Errors are std::runtime_error.
class AutostartSwitch {
public:
    AutostartSwitch() = delete;

    // Contract: on return the entry the session reads for this name (the user's copy when
    // there is one, else the system entry) was read back and is hidden exactly when `hidden`
    // is; the copy is replaced whole (a temporary file renamed over it), never half-written.
    // Throws when the entry cannot be read, written or confirmed, saying which file.
    static void setHidden(const std::string& userCopy,
                          const std::optional<std::string>& systemEntry, bool hidden);

    // Whether the session leaves the entry in these bytes out ("Hidden=true" or
    // "X-GNOME-Autostart-enabled=false"); absent for bytes that are no desktop entry.
    static std::optional<bool> isHidden(const std::string& bytes);
};

} // namespace orvane::platform
