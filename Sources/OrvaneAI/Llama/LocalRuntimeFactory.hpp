#pragma once

#include "OrvaneAI/Runtime/LLMRuntime.hpp"

#include <memory>
#include <string_view>

namespace orvane {

// The one place that knows whether this build has a local runtime. This build always
// compiles llama.cpp in, so it always does.
namespace LocalRuntimeFactory {

// For callers to show when `isAvailable` is false.
inline constexpr std::string_view unavailableReason =
    "This build was compiled without llama.cpp (run scripts/fetch-llama.sh and rebuild).";

// A new local runtime on every call; null in a build without one.
std::unique_ptr<LLMRuntime> make();

// Whether `make` gives a runtime.
bool isAvailable();

} // namespace LocalRuntimeFactory

} // namespace orvane
