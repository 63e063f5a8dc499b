/*
 * Decides which model file a command uses: the one named by --model, else the installed pinned
 * model, else none. Each choice pairs a path with a version text.
 */
#include "OrvaneCLI/ModelChoice.hpp"

#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneMetrics/System/KernelParameters.hpp"

#include <exception>

namespace orvane::cli {
namespace {

std::optional<ModelChoice> installedPinnedModel() {
    // The block covers the whole lookup, so a standard exception from any step, the bundled
    // prompts and pinned model included, also ends as no installed model.
    try {
        ModelManager::Environment environment;
        // An unreadable memory size counts as 0 bytes.
        environment.physicalMemory =
            static_cast<std::uint64_t>(KernelParameters().integer("hw.memsize").value_or(0));
        environment.supportedProtocolVersion = PromptLibrary::bundled().protocolVersion();
        environment.allowInsecureLocalhost = false;
        ModelManager manager(PinnedModel::bundled(), AppPaths::defaultPaths().models(),
                             std::move(environment));
        manager.refresh();
        if (auto installed = manager.installedModel()) {
            return ModelChoice{.path = installed->fileURL.string(),
                               .version = installed->manifest.version};
        }
    } catch (const std::exception&) {
        // An unreadable models folder is no installed model.
    }
    return std::nullopt;
}

} // namespace

std::optional<ModelChoice> modelChoice(const Arguments& arguments) {
    if (const auto path = option(arguments, "--model")) {
        // The path is taken as given, without a check that it exists, and the model manager is not
        // consulted. The "file:" prefix marks the version as coming from a file name rather than a
        // manifest.
        return ModelChoice{.path = *path, .version = "file:" + PathUtil::lastComponent(*path)};
    }
    return installedPinnedModel();
}

} // namespace orvane::cli
