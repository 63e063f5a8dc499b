/*
 * Runs, fetches, installs and tests language model files from the command line. Each command
 * checks its operand count first and hands its real work to `reportingErrors` as a closure, so an
 * exception from the runtime or the manager becomes a status instead of leaving the command.
 * Downloading and installing share one way of setting up a model manager and differ in the folder
 * they give it, while generation and self-test load a file directly with the shared load options.
 */
#include "OrvaneCLI/ModelCommands.hpp"

#include "OrvaneAI/Assistant/AssistantSelfTest.hpp"
#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneMetrics/System/KernelParameters.hpp"
#include "Platform/SystemFiles.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace orvane::cli {

namespace {

// Every model these commands load, and the cleanup preview too.
const RuntimeLoadOptions loadOptions{4096, true, 0};

// The usage line of a command, as plain text; always status 2.
int usage(std::string_view line) {
    printText(line);
    printText("\n");
    return 2;
}

// The failures a command does not report in its own words end it here.
int reportingErrors(const std::function<int()>& command) {
    try {
        // The command's own status passes through unchanged, so a command can print its own
        // message and answer 1 without throwing.
        return command();
    } catch (const std::exception& error) {
        printProgress(error.what());
        return 1;
    }
}

// A messages document larger than this is no prompt.
constexpr std::size_t maximumMessagesBytes = 64 * 1024 * 1024;

// Relative paths are taken against the current folder, as the shell gave them.
std::filesystem::path operandPath(const std::string& operand) {
    // `absolute` does not require the file to exist, so a missing model or messages file only
    // shows up when it is opened later.
    return std::filesystem::absolute(operand);
}

// The messages file the user named (a link they made is followed), as a regular file only,
// so that a FIFO or a device there is refused at once instead of waited on.
std::optional<std::string> wholeFile(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code keeps a missing file or a broken link from throwing; either
    // gives none, which `rawgen` answers with its usage line.
    const auto resolved = std::filesystem::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return platform::SystemFiles::read(resolved,
                                       platform::SystemFiles::placedFile(maximumMessagesBytes));
}

ModelManager makeManager(std::optional<PinnedModel> pinned, std::filesystem::path folder) {
    ModelManager::Environment environment;
    // When the memory size cannot be read as an integer, the manager is given 0 instead of the
    // command failing.
    environment.physicalMemory =
        static_cast<std::uint64_t>(KernelParameters().integer("hw.memsize").value_or(0));
    environment.supportedProtocolVersion = PromptLibrary::bundled().protocolVersion();
    environment.allowInsecureLocalhost = false;
    return ModelManager(std::move(pinned), std::move(folder), std::move(environment));
}

} // namespace

int rawgen(const Arguments& rest) {
    constexpr std::string_view usageLine = "usage: rawgen <model> <messages.json> [classify|none]";
    if (rest.size() < 2) {
        return usage(usageLine);
    }
    // The messages are read and parsed before any model is loaded, so a wrong file is refused
    // without the cost of a load. A missing file and malformed JSON end alike, with the usage line
    // and status 2.
    std::vector<ChatMessage> messages;
    try {
        const auto contents = wholeFile(operandPath(rest[1]));
        if (!contents) {
            return usage(usageLine);
        }
        messages = chatMessagesFromJSON(*contents);
    } catch (const std::exception&) {
        return usage(usageLine);
    }
    return reportingErrors([&] {
        LlamaRuntime runtime;
        runtime.load(operandPath(rest[0]), loadOptions);
        const std::string mode = rest.size() > 2 ? rest[2] : "classify";
        // The grammar applies for the exact word "classify" or when the third operand is left out;
        // any other word, not just "none", generates without constraint.
        const OutputConstraint constraint =
            mode == "classify" ? OutputConstraint::grammar(
                                     OutputGrammar::classify(PromptLibrary::bundled().categories()))
                               : OutputConstraint::none();
        // The messages are moved into the request, so this closure can run only once.
        const GenerationResult result = runtime.generate(
            GenerationRequest(std::move(messages), 420, 0.0, constraint, {}, 90, 7));
        printText(result.text);
        printText("\n");
        return 0;
    });
}

int modelDownload(const Arguments& rest) {
    if (rest.empty()) {
        return usage("usage: kestrin model-download <directory>");
    }
    return reportingErrors([&] {
        const auto pinned = PinnedModel::bundled();
        // `pinned` is dereferenced from here on, so a build without a pinned model has to leave
        // first.
        if (!pinned) {
            printText("no pinned model in this build\n");
            return 1;
        }
        printText(fmt::format("pinned: {} {}, {} bytes, {}\n", pinned->name, pinned->version,
                              pinned->sizeBytes, pinned->url));
        ModelManager manager = makeManager(pinned, operandPath(rest[0]));
        const auto started = std::chrono::steady_clock::now();
        InstalledModel installed;
        // The inner handler puts a failed download on standard output in this command's words; an
        // exception outside it goes to `reportingErrors` and standard error.
        try {
            installed = manager.download();
        } catch (const std::exception& error) {
            printText(fmt::format("download failed: {}\n", error.what()));
            return 1;
        }
        // The steady clock keeps the printed time right even if the system time is changed during
        // a long download.
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
        printText(fmt::format("downloaded and verified in {:.1f} s: {}\n", seconds.count(),
                              installed.fileURL.string()));
        printText(fmt::format("re-verified on disk: {}\n", manager.verifyInstalled()));
        return 0;
    });
}

int modelInstall(const Arguments& rest) {
    if (rest.empty()) {
        return usage("usage: kestrin model-install <file.gguf>");
    }
    return reportingErrors([&] {
        // The data folder is made private before the model folder would be made inside it.
        const AppPaths paths = AppPaths::defaultPaths();
        paths.ensureRoot();
        // Unlike `modelDownload`, an absent pinned model is passed on as it is, and the manager
        // decides whether the local file can be installed.
        ModelManager manager = makeManager(PinnedModel::bundled(), paths.models());
        InstalledModel installed;
        try {
            installed = manager.installFromLocalFile(operandPath(rest[0]));
        } catch (const std::exception& error) {
            printText(fmt::format("install failed: {}\n", error.what()));
            return 1;
        }
        printText(fmt::format("installed {} {} at {}\n", installed.manifest.name,
                              installed.manifest.version, installed.fileURL.string()));
        return 0;
    });
}

int selftest(const Arguments& rest) {
    if (rest.empty()) {
        return usage("usage: kestrin selftest <model.gguf>");
    }
    return reportingErrors([&] {
        // Once the self-test returns, the status is 0 whatever its report says; a script has to
        // read the JSON for the result.
        printJSON(toJSON(AssistantSelfTest::run(operandPath(rest[0]), loadOptions)));
        return 0;
    });
}

} // namespace orvane::cli
