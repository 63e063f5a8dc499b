#pragma once

namespace orvane {

// The areas whose screens tell the outcome of the user's last action there. The archive and
// compression jobs keep theirs in their own job state.
enum class ActionArea {
    // Clean up, with the Disk and Quarantine screens.
    cleanup,
    apps,
    activity,
    battery,
    // What has no screen of its own (settings, keys, diagnostics, the system helper, hand-offs
    // from the desktop): told on Home.
    general,
};

} // namespace orvane
