#pragma once

#include "OrvaneAI/Cloud/SecretStore.hpp"
#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class ModelManager;

// What the assistant side of the application model is built from. The application takes
// this build's own (`standard()`); tests give a model of their own, a key store in memory
// and a scripted runtime, so that no test touches the user's keyring or a real download.
struct AssistantServices {
    // Makes the on-demand local session over the model manager's installed pinned model;
    // null when this build has no local runtime.
    using SessionFactory = std::function<std::shared_ptr<LocalModelSession>(
        std::shared_ptr<const ModelManager> manager, RuntimeLoadOptions options,
        double idleUnloadSeconds)>;

    // The pinned model this build carries; none when no model is assigned to it.
    std::optional<PinnedModel> pinned;
    // Where the cloud keys live: the session's Secret Service under the cloud service name.
    SecretStore keychain{SecretStore::cloudService};
    // The machine's memory, which the model manager checks the pinned model against.
    std::uint64_t physicalMemory = 0;
    // The short login name, which leaves the machine only redacted.
    std::string userName;
    SessionFactory makeSession = LocalModelSession::pinned;

    // This build's pinned model, the Secret Service, this machine and the running user.
    static AssistantServices standard();
};

} // namespace orvane
