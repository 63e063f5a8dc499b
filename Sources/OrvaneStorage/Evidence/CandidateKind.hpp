#pragma once

namespace orvane {

// Where a model candidate of the storage index was found. It decides the offer-only
// reason, which owner fact the evidence states and whether children and content are
// gathered.
enum class CandidateKind {
    // Rule candidates, convention folders, cache-like folders, downloaded models.
    junk,
    // The user's own data sets and stale large files.
    userData,
    // Installed applications.
    application,
    // Children of the system-wide data folders.
    systemData,
};

} // namespace orvane
