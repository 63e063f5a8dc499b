#pragma once

namespace orvane {

// What an engine is chosen for. Every task is answered alike today.
enum class AITask {
    // The decisions on clean-up candidates.
    decisions,
};

} // namespace orvane
