// Who decides the Clean up list: the engine choice and the decider's identity.

#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/EngineChoice.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"

#include <cstdlib>

namespace orvane {

// Collects what the settings and the assistant know into one set of facts and leaves the judgement
// to EngineChoice, so that permission, effective engine and fallback reason rest on the same
// rules. Nothing is cached: each query reads the present state. The effective engine is finally
// mapped to a version string under which verdicts can be told apart.
DeciderFacts CleanupModel::deciderFacts() const {
    DeciderFacts facts;
    const AppSettings& settings = surroundings_.settings();
    facts.chosen = settings.decisionsEngine;
    facts.localModelReady = assistant_.localModelReady();
    const auto& pinned = assistant_.state().pinned;
    facts.localMayDecide =
        (pinned && pinned->protocolVersion >= EngineChoice::lowestDecidingProtocol) ||
        std::getenv(EngineChoice::forceDecisionsVariable) != nullptr;
    facts.cloudKeyStored = assistant_.cloudKeyStored();
    if (const auto client = assistant_.cloudClient()) {
        facts.cloudModel = client->configuration().model;
    }
    facts.cloudWithinLimit = assistant_.cloudWithinLimit();
    facts.cloudTokenLimit = settings.cloudTokenLimit;
    facts.cloudLimitPeriod = settings.cloudLimitPeriod;
    return facts;
}

bool CleanupModel::canUse(AIEngine engine, AITask /*task*/) const {
    return EngineChoice::canUse(engine, deciderFacts());
}

AIEngine CleanupModel::effectiveEngine(AITask /*task*/) const {
    return EngineChoice::effective(deciderFacts());
}

std::optional<std::string> CleanupModel::fallbackReason(AITask /*task*/) const {
    return EngineChoice::fallbackReason(deciderFacts());
}

// No version means that no model can be named, either because the rules decide or because the
// engine's model or client is absent. The "cloud:" prefix matters beyond display: judgePending
// chooses the cloud pass by it. Provider and model are both included, so changing either gives a
// different version.
std::optional<std::string> CleanupModel::cleanupModelVersion() const {
    switch (effectiveEngine(AITask::decisions)) {
    case AIEngine::rules:
        return std::nullopt;
    case AIEngine::local:
        if (assistant_.state().engine && assistant_.state().pinned) {
            return assistant_.state().pinned->version;
        }
        return std::nullopt;
    case AIEngine::cloud:
        if (const auto client = assistant_.cloudClient()) {
            return "cloud:" + std::string(rawValue(client->configuration().provider)) + ":" +
                   client->configuration().model;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orvane
