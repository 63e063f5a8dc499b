/*
 * Decides the words and the look of the engine choices without touching a widget. tooltip and
 * choiceLook work only from the values passed in, so the caller must first collect them, as
 * EngineChooser does; one cloudDisplayName overload reads the model to supply the cloud name for
 * those facts.
 */
#include "OrvaneApp/Views/AIEngine/EngineChooserText.hpp"

#include "OrvaneAI/Cloud/CloudProviderDetails.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"

namespace orvane::EngineChooserText {

std::string label(AIEngine engine) {
    switch (engine) {
    case AIEngine::rules:
        return "Rules";
    case AIEngine::local:
        return "Local model";
    case AIEngine::cloud:
        return "Cloud";
    }
    // Reached only by a value outside the cases above. With no default case, a compiler can warn
    // when a new engine is not handled.
    return {};
}

std::string cloudDisplayName(std::string_view providerText,
                             const std::optional<std::string>& clientModel) {
    // A provider text that is not recognised gets the name of the custom provider, so the result
    // still starts with a provider name.
    const std::string name(
        displayName(cloudProvider(providerText).value_or(CloudProvider::custom)));
    if (clientModel && !clientModel->empty()) {
        return name + ", " + *clientModel;
    }
    return name;
}

std::string cloudDisplayName(const AppModel& model) {
    std::optional<std::string> clientModel;
    // Without a client the model name stays empty and the text is the provider's name alone.
    if (const auto client = model.assistant().cloudClient()) {
        clientModel = client->configuration().model;
    }
    return cloudDisplayName(model.settings().cloudProvider, clientModel);
}

std::string tooltip(AIEngine engine, const TooltipFacts& facts) {
    switch (engine) {
    case AIEngine::rules:
        return "Fixed rules, on this computer. Cautious, and only for well-known cases.";
    case AIEngine::local:
        // Usability is tested first; only when it fails does the next fact select which obstacle
        // to name. For the cloud, a missing key is named before a missing model.
        if (facts.usable) {
            return "The AI model on this computer. Nothing leaves it.";
        }
        return facts.localModelReady ? "The installed model cannot make cleanup decisions."
                                     : "Install the local model first (Settings › AI).";
    case AIEngine::cloud:
        if (facts.usable) {
            return "Your own cloud model (" + facts.cloudDisplayName + ") with your API key.";
        }
        return facts.cloudKeyStored
                   ? "Set the model for your cloud provider first (Settings › AI)."
                   : "Save an API key for your cloud provider first (Settings › AI).";
    }
    return {};
}

ChoiceLook choiceLook(bool selected, bool usable) {
    ChoiceLook look;
    look.selected = selected;
    look.enabled = selected || usable;
    look.pointer = usable && !selected;
    if (selected) {
        look.capsuleOpacity = usable ? 1.0 : 0.45;
        look.tone = LabelTone::onSignal;
    } else {
        look.tone = usable ? LabelTone::ink : LabelTone::tertiary;
    }
    return look;
}

} // namespace orvane::EngineChooserText
