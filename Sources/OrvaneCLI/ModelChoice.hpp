#pragma once

#include "OrvaneCLI/Arguments.hpp"

#include <optional>
#include <string>

namespace orvane::cli {

// The local model file the agent commands judge with, and the version its verdicts are
// stored and looked up under.
struct ModelChoice {
    std::string path;
    std::string version;
};

// The file after "--model", with the version "file:" and its last path component; the file
// is not looked at. Without "--model", the pinned model installed in the data folder's models
// folder, with the version of its description. Never fails: no model gives none.
std::optional<ModelChoice> modelChoice(const Arguments& arguments);

} // namespace orvane::cli
