#pragma once
// A pinned model of the test's own (any file, its digest and size), installed into the
// model's folder the way the model manager installs it, and a local session whose runtime
// answers as the test scripts it.

#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneAI/Runtime/MockRuntime.hpp"
#include "OrvaneApp/Model/Assistant/AssistantServices.hpp"
#include "Support/EnvironmentVariable.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace orvane::testing {

inline PinnedModel pinnedModelFor(const std::filesystem::path& file, std::string version) {
    PinnedModel model;
    model.name = "Kestrin Test Model";
    model.version = std::move(version);
    model.url = "https://models.example.com/test.gguf";
    model.sha256 = ModelManager::sha256(file);
    model.sizeBytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
    model.license = "MIT";
    model.baseModel = "test";
    model.protocolVersion = PromptLibrary::bundled().protocolVersion();
    return model;
}

// A small file that stands for a model's weights.
inline std::filesystem::path writeModelFile(const std::filesystem::path& path,
                                            const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// Installs `model` from `file` into `folder` as the application's manager would.
inline void installModel(const PinnedModel& model, const std::filesystem::path& file,
                         const std::filesystem::path& folder) {
    ModelManager::Environment environment;
    environment.supportedProtocolVersion = PromptLibrary::bundled().protocolVersion();
    ModelManager(model, folder, environment).installFromLocalFile(file);
}

// Sessions over a scripted runtime that loads whatever the manager has installed.
inline AssistantServices::SessionFactory scriptedSessions(MockRuntime::Responder responder) {
    return [responder](std::shared_ptr<const ModelManager> manager, RuntimeLoadOptions options,
                       double idleUnloadSeconds) {
        return LocalModelSession::create(std::make_unique<MockRuntime>(0, responder), options,
                                         idleUnloadSeconds,
                                         [manager]() -> std::optional<std::filesystem::path> {
                                             if (const auto installed = manager->installedModel()) {
                                                 return installed->fileURL;
                                             }
                                             return std::nullopt;
                                         });
    };
}

// Sets an environment variable for the life of the object, then puts back what was there.
using ScopedEnvironment = EnvironmentVariable;

} // namespace orvane::testing
