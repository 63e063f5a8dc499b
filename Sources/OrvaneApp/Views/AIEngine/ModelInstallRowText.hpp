#pragma once
// The local model row's texts and rules: which part the model's state shows, the facts of the
// pinned model, the download's progress and the installed line. Worked out on every rebuild
// from the assistant state.

#include "OrvaneAI/Models/ModelState.hpp"
#include "OrvaneAI/Models/PinnedModel.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

namespace ModelInstallRowText {

inline constexpr const char* runtimeTitle = "This build has no local model runtime";
inline constexpr const char* runtimeMessage =
    "It was built without the llama.cpp component, so the built-in rules make the cleanup "
    "decisions.";
inline constexpr const char* noModelTitle = "No model is published for this version yet";
inline constexpr const char* noModelMessage =
    "Each Kestrin version uses one fixed, checksum-verified model. This build does not "
    "reference one, so the built-in rules make the cleanup decisions.";
inline constexpr const char* verifying = "Verifying checksum…";
inline constexpr const char* remove = "Remove";
inline constexpr const char* failedTitle = "Model download failed";
inline constexpr const char* tryAgain = "Try again";
inline constexpr const char* incompatibleTitle = "The model cannot be used on this computer";
inline constexpr const char* download = "Download";
inline constexpr const char* installFromFile = "Install from file…";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* filePrompt =
    "Choose the model file for this Kestrin version. It is checked against the built-in "
    "checksum.";

// The middle part of the row.
enum class Part {
    none,
    download,
    noModelNotice,
    progress,
    verifying,
    installed,
    failed,
    incompatible
};
Part part(const ModelState& state, bool pinnedKnown);

// The download block's three lines.
std::string downloadTitle(const PinnedModel& pinned);
std::string sizeLine(const PinnedModel& pinned);
// "From <host> over HTTPS, …"; an address without a host leaves the host out.
std::string sourceLine(const PinnedModel& pinned);

// The bar's value: received over total, at most 1, and 0 for a total below 1.
double progressFraction(std::int64_t received, std::int64_t total);
std::string progressText(std::int64_t received, std::int64_t total);

std::string installedText(const std::string& version);

} // namespace ModelInstallRowText

} // namespace orvane
