/*
 * Supplies the wording and the small decisions behind the onboarding screens, with no widgets and
 * no stored state. Step numbers, AI choices, model states and support levels come in as plain
 * values, and strings, engines or small result structs go back to the views. The AI choice
 * functions lean on one shared test of whether a local model can be installed, so the cards
 * offered, the default card and its wording agree. applyAIChoice only describes what should
 * happen; its caller changes the settings and starts the download.
 */
#include "OrvaneApp/Views/Onboarding/OnboardingText.hpp"

#include "OrvaneAI/Cloud/CloudProviderDetails.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::OnboardingText {

// The step is clamped first, so the array access stays in range and the spoken number starts at 1:
// a step of -3 becomes 0 and is read as "Step 1 of" the total.
std::string stepAccessibility(int step) {
    const int clamped = std::clamp(step, 0, lastStep);
    return "Step " + std::to_string(clamped + 1) + " of " + std::to_string(steps.size()) + ": " +
           steps[static_cast<std::size_t>(clamped)];
}

// The step is not clamped here. Only the exact last index gets the opening label; a step outside
// the range gets the continue label.
std::string primaryLabel(int step) {
    return step + 1 == static_cast<int>(steps.size()) ? openKestrin : continueLabel;
}

AIEngine engineOf(AIChoice choice) {
    switch (choice) {
    case AIChoice::local:
        return AIEngine::local;
    case AIChoice::cloud:
        return AIEngine::cloud;
    case AIChoice::rules:
        return AIEngine::rules;
    }
    // Reached only by a value outside the listed cases, which then falls back to the rules engine,
    // the one that needs neither a download nor a key.
    return AIEngine::rules;
}

std::string choiceTitle(AIChoice choice) {
    switch (choice) {
    case AIChoice::local:
        return "Local AI model";
    case AIChoice::cloud:
        return "Your own cloud AI";
    case AIChoice::rules:
        return "Skip for now";
    }
    return {};
}

// The size matters only for the local card. Without a pinned size the text falls back to a fixed
// "400 MB", and a negative size is raised to 0 before it is formatted.
std::string choiceDetail(AIChoice choice, std::optional<std::int64_t> pinnedSizeBytes) {
    switch (choice) {
    case AIChoice::local: {
        const std::string size = pinnedSizeBytes
                                     ? Format::bytes(std::max<std::int64_t>(0, *pinnedSizeBytes))
                                     : std::string("400 MB");
        return "Recommended. A " + size + " model runs on this computer. Nothing leaves it.";
    }
    case AIChoice::cloud:
        return "Claude, OpenAI, Gemini or an OpenAI-compatible server, with your own API key. "
               "Nothing to download.";
    case AIChoice::rules:
        return "Built-in rules make more cautious suggestions, and only for well-known junk. You "
               "can add an AI later.";
    }
    return {};
}

// Only these two states rule a local model out. Every other state passes, including notInstalled,
// so true does not mean that a model is already present.
bool localModelInstallable(ModelState::Case modelState) {
    return modelState != ModelState::Case::noModelPublishedForThisBuild &&
           modelState != ModelState::Case::incompatible;
}

std::string choiceDetail(AIChoice choice, std::optional<std::int64_t> pinnedSizeBytes,
                         bool installable) {
    // A model that cannot be installed loses both the "Recommended" and the size from its text.
    // All other cases go on to the two-argument version.
    if (choice == AIChoice::local && !installable) {
        return "A model that runs on this computer. Nothing leaves it.";
    }
    return choiceDetail(choice, pinnedSizeBytes);
}

// Filters aiChoices without reordering it, so the cards keep their order when the local one is
// left out.
std::vector<AIChoice> offeredAIChoices(ModelState::Case modelState) {
    std::vector<AIChoice> offered;
    for (const AIChoice choice : aiChoices) {
        if (choice != AIChoice::local || localModelInstallable(modelState)) {
            offered.push_back(choice);
        }
    }
    return offered;
}

// Uses the same test as offeredAIChoices, so the preselected card is never a local one that the
// list has dropped.
AIChoice defaultAIChoice(ModelState::Case modelState) {
    return localModelInstallable(modelState) ? AIChoice::local : AIChoice::rules;
}

AIChoiceOutcome applyAIChoice(AIChoice choice, ModelState::Case modelState, bool cloudKeyStored) {
    AIChoiceOutcome outcome;
    outcome.engine = engineOf(choice);
    if (choice == AIChoice::local) {
        // Only notInstalled starts a download. In any other state the local engine is still
        // selected, but nothing is fetched.
        outcome.startDownload = modelState == ModelState::Case::notInstalled;
    } else if (choice == AIChoice::cloud && !cloudKeyStored) {
        // A missing key does not block the choice: the engine is still set to cloud, and the
        // outcome merely carries a note for the user.
        outcome.note = noKeyNote;
    }
    return outcome;
}

CloudProvider formProvider(std::string_view stored) {
    // A stored name that matches no provider gives anthropic, so the form has a provider to show
    // in every case.
    return cloudProvider(stored).value_or(CloudProvider::anthropic);
}

std::string modelPrompt(CloudProvider provider) {
    const auto suggested = suggestedModel(provider);
    // A provider without a suggested model shows a hint instead, because the other wording
    // promises that an empty field selects the suggestion.
    if (suggested.empty()) {
        return "Model (" + std::string(modelHint(provider)) + ")";
    }
    return "Model (empty = " + std::string(suggested) + ")";
}

std::string keyPrompt(bool keyStored) {
    return keyStored ? "Key stored in your keyring" : "API key";
}

bool canSaveKey(std::string_view typed) {
    // An empty or all-blank entry gives false, since one non-space character is required. The cast
    // is needed because std::isspace has undefined behaviour for negative char values, which bytes
    // of UTF-8 text can be.
    return std::any_of(typed.begin(), typed.end(),
                       [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

std::string disclosure(CloudProvider provider) {
    // A custom server is described in words, while the other providers are called by their display
    // name in the middle of the sentence.
    const std::string where = provider == CloudProvider::custom
                                  ? std::string("the server you named")
                                  : std::string(displayName(provider));
    return "what leaves this computer: for each item the AI judges, its path with your home "
           "folder shown as ~, its size, dates and kind, the app it belongs to and whether it is "
           "in use. never sent: file contents, passwords, keys, browser data, messages, your "
           "name, the serial number or the computer name. it goes straight from this computer "
           "to " +
           where +
           " with your key; kestrin and vorn see none of it, and the provider's own terms "
           "apply.";
}

std::string thisComputerText(const std::optional<std::string>& hardwareModel,
                             const std::string& hostName) {
    // The probe says "Unknown" for a machine without a model name; its host name names it.
    std::string name = "this computer";
    // The hardware model wins over the host name, and "this computer" remains when neither is
    // usable. With the model "Unknown" and the host "desk" the text ends in "desk"; with the host
    // "localhost" it ends in "this computer".
    if (hardwareModel && !hardwareModel->empty() && *hardwareModel != "Unknown") {
        name = *hardwareModel;
    } else if (!hostName.empty() && hostName != "localhost") {
        name = hostName;
    }
    return "Sensors and controls differ between models. Here is what Kestrin found on " + name +
           ".";
}

// Pairs each level with a symbol, a tone and a spoken word, so that the meaning does not rest on
// colour alone. A value outside the listed cases looks the same as unknown.
LevelLook levelLook(SupportLevel level) {
    switch (level) {
    case SupportLevel::supported:
        return {"checkmark.circle.fill", LevelTone::good, "Supported"};
    case SupportLevel::partial:
        return {"circle.lefthalf.filled", LevelTone::info, "Partly supported"};
    case SupportLevel::unsupported:
        return {"minus.circle", LevelTone::tertiary, "Not supported"};
    case SupportLevel::needsPermission:
        return {"lock.circle", LevelTone::warn, "Needs permission"};
    case SupportLevel::unknown:
        return {"questionmark.circle", LevelTone::tertiary, "Unknown"};
    }
    return {"questionmark.circle", LevelTone::tertiary, "Unknown"};
}

} // namespace orvane::OnboardingText
