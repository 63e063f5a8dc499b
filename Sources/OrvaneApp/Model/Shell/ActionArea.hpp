#pragma once

namespace orvane {

// Where the user asked for an action: the screen (or window) that tells its outcome, and no
// other. The archive and compression jobs keep their outcome in their own job state, marked
// with the area that asked.
enum class ActionArea {
    cleanup,
    // Disk, with its category sheets and item details.
    disk,
    quarantine,
    apps,
    activity,
    battery,
    // What has no screen of its own (settings, keys, diagnostics, the system helper, hand-offs
    // from the desktop, Home's alerts): told on Home.
    general,
    // The archive job window of a hand-off from the desktop, which shows its job itself.
    archiveWindow,
};

} // namespace orvane
