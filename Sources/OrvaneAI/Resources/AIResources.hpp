#pragma once

#include <optional>
#include <string_view>

namespace orvane::AIResources {

// The JSON resources of the assistant, embedded in the binary when it is built from the
// files beside this header, so no installed file can go missing.

// The prompt library ("prompts.json").
std::string_view prompts();
// The pinned-model description ("pinned-model.json"); none when the build pins no model.
std::optional<std::string_view> pinnedModel();

} // namespace orvane::AIResources
