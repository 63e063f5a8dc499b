// Who decides the Clean up list: the engine choice and the decider's identity.

#include "OrvaneApp/Model/AppModel.hpp"

#include <cstdlib>

namespace orvane {

// Gathers settings, assistant state and cloud state into one set of facts, and lets EngineChoice
// judge from them who may decide, who does and why a choice fell back. The facts are collected
// anew on every query, so the answers follow the current state. The winning engine is then turned
// into a version string that names the decider.
bool AppModel::localModelReady() const {
    return assistant_.runtimeLinked && assistant_.pinned &&
           assistant_.modelState.stateCase == ModelState::Case::installed;
}

DeciderFacts AppModel::deciderFacts() const {
    DeciderFacts facts;
    facts.chosen = settings_.decisionsEngine;
    facts.localModelReady = localModelReady();
    // The environment variable counts by being set at all, even to an empty value, and lifts the
    // protocol requirement for the local model. It does not make a model ready: that fact is kept
    // separately.
    facts.localMayDecide = (assistant_.pinned && assistant_.pinned->protocolVersion >=
                                                     EngineChoice::lowestDecidingProtocol) ||
                           std::getenv(EngineChoice::forceDecisionsVariable) != nullptr;
    facts.cloudKeyStored = cloudKeyStored_;
    if (const auto client = cloudClient()) {
        facts.cloudModel = client->configuration().model;
    }
    facts.cloudWithinLimit = cloudWithinLimit();
    facts.cloudTokenLimit = settings_.cloudTokenLimit;
    facts.cloudLimitPeriod = settings_.cloudLimitPeriod;
    return facts;
}

bool AppModel::canUse(AIEngine engine, AITask /*task*/) const {
    return EngineChoice::canUse(engine, deciderFacts());
}

AIEngine AppModel::effectiveEngine(AITask /*task*/) const {
    return EngineChoice::effective(deciderFacts());
}

std::optional<std::string> AppModel::fallbackReason(AITask /*task*/) const {
    return EngineChoice::fallbackReason(deciderFacts());
}

// An absent version stands for the built-in rules. It also results when the chosen engine has lost
// its model or client, so callers need no separate error case.
std::optional<std::string> AppModel::cleanupModelVersion() const {
    switch (effectiveEngine(AITask::decisions)) {
    case AIEngine::rules:
        return std::nullopt;
    case AIEngine::local:
        if (assistant_.engine && assistant_.pinned) {
            return assistant_.pinned->version;
        }
        return std::nullopt;
    case AIEngine::cloud:
        if (const auto client = cloudClient()) {
            return "cloud:" + std::string(rawValue(client->configuration().provider)) + ":" +
                   client->configuration().model;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orvane
