/*
 * Works out which engine answers a clean-up decision and, if that is not the chosen one, why. The
 * three public functions build on each other: canUse tests one engine, effective walks from the
 * chosen engine down to the rules with it, and fallbackReason compares that result with the choice
 * and words the difference. They keep no state and read only the facts passed in, so one set of
 * facts gives a matching engine and sentence.
 */
#include "OrvaneApp/Model/Cleanup/EngineChoice.hpp"

#include <QLocale>

namespace orvane::EngineChoice {

namespace {

// A model name that is present but empty counts as not set, just like no client at all.
bool cloudModelSet(const DeciderFacts& facts) {
    return facts.cloudModel && !facts.cloudModel->empty();
}

// Expects that the chosen engine was passed over, since each branch names the cause left after the
// earlier ones. With the local model ready, for example, only its missing right to decide can have
// ruled it out.
std::string openingClause(const DeciderFacts& facts) {
    if (facts.chosen == AIEngine::local) {
        return facts.localModelReady ? "The installed model cannot make cleanup decisions, so "
                                     : "The local model is not installed, so ";
    }
    if (!facts.cloudKeyStored) {
        return "No API key is saved for your cloud provider, so ";
    }
    // Key and model are both there, so only the used-up limit can have stopped the cloud. In an
    // English locale, a limit of 50000 a day gives "Your cloud limit of 50,000 tokens is used up
    // for today, so ".
    if (cloudModelSet(facts)) {
        const std::string limit =
            QLocale().toString(static_cast<qlonglong>(facts.cloudTokenLimit)).toStdString();
        const char* period =
            facts.cloudLimitPeriod == CloudLimitPeriod::day ? "today" : "this month";
        return "Your cloud limit of " + limit + " tokens is used up for " + period + ", so ";
    }
    return "No model is set for your cloud provider, so ";
}

} // namespace

// Tells whether an engine is set up to decide. The token limit is left out here: a cloud that has
// used it up still counts as usable, and effective tests the limit itself.
bool canUse(AIEngine engine, const DeciderFacts& facts) {
    switch (engine) {
    case AIEngine::rules:
        return true;
    case AIEngine::local:
        return facts.localModelReady && facts.localMayDecide;
    case AIEngine::cloud:
        return facts.cloudKeyStored && cloudModelSet(facts);
    }
    return false;
}

AIEngine effective(const DeciderFacts& facts) {
    switch (facts.chosen) {
    case AIEngine::rules:
        return AIEngine::rules;
    case AIEngine::cloud:
        if (canUse(AIEngine::cloud, facts) && facts.cloudWithinLimit) {
            return AIEngine::cloud;
        }
        // A cloud that is not set up or is over its limit goes on to the local model's test. With
        // the cloud chosen, its limit used up and a local model that may decide, the answer is
        // local; without such a model, it is rules.
        [[fallthrough]];
    case AIEngine::local:
        return canUse(AIEngine::local, facts) ? AIEngine::local : AIEngine::rules;
    }
    return AIEngine::rules;
}

std::optional<std::string> fallbackReason(const DeciderFacts& facts) {
    const AIEngine used = effective(facts);
    if (used == facts.chosen || facts.chosen == AIEngine::rules) {
        return std::nullopt;
    }
    const char* closing = used == AIEngine::local ? "the local model works instead"
                                                  : "the built-in rules work instead";
    return openingClause(facts) + closing + ".";
}

} // namespace orvane::EngineChoice
