#include "OrvaneCLI/ModelChoice.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane::cli {

std::optional<ModelChoice> modelChoice(const Arguments& arguments) {
    const auto path = option(arguments, "--model");
    if (!path) {
        return std::nullopt;
    }
    return ModelChoice{.path = *path, .version = "file:" + PathUtil::lastComponent(*path)};
}

} // namespace orvane::cli
