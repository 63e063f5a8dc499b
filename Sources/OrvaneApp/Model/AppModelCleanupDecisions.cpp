// Who decides the Clean up list: the engine choice and the decider's identity.

#include "OrvaneApp/Model/AppModel.hpp"

#include <cstdlib>

namespace orvane {

bool AppModel::localModelReady() const {
    return assistant_.runtimeLinked && assistant_.pinned &&
           assistant_.modelState.stateCase == ModelState::Case::installed;
}

bool AppModel::cloudWithinLimit() const {
    if (settings_.cloudTokenLimit <= 0) {
        return true;
    }
    return cloudUsage()->used(settings_.cloudLimitPeriod, clock_.now()) < settings_.cloudTokenLimit;
}

DeciderFacts AppModel::deciderFacts() const {
    DeciderFacts facts;
    facts.chosen = settings_.decisionsEngine;
    facts.localModelReady = localModelReady();
    facts.localMayDecide = (assistant_.pinned && assistant_.pinned->protocolVersion >=
                                                     EngineChoice::lowestDecidingProtocol) ||
                           std::getenv(EngineChoice::forceDecisionsVariable) != nullptr;
    facts.cloudKeyStored = cloudKeyStored_;
    // No cloud client is made by the model yet, so the cloud is never usable.
    facts.cloudModel = std::nullopt;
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

std::optional<std::string> AppModel::cleanupModelVersion() const {
    switch (effectiveEngine(AITask::decisions)) {
    case AIEngine::rules:
    case AIEngine::cloud: // no cloud client exists yet, so the cloud never decides
        return std::nullopt;
    case AIEngine::local:
        // The model pass needs the assistant's engine, which is not built yet.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orvane
