#pragma once
// The engine chooser's texts and looks: each engine's label, its tooltip when it can and when
// it cannot be used, how its choice is drawn, the name of the configured cloud provider, and
// the texts of the engine row.

#include "OrvaneCore/Records/AIEngine.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class AppModel;

namespace EngineChooserText {

inline constexpr const char* decisionsTitle = "Cleanup decisions";
inline constexpr const char* decisionsDetail = "Who judges what is safe to remove in Clean up.";
inline constexpr const char* accessibleName = "Engine";

std::string label(AIEngine engine);

// The provider's display name (a text naming no provider counts as custom), then ", " and the
// model when a client can be made and its model is not empty.
std::string cloudDisplayName(std::string_view providerText,
                             const std::optional<std::string>& clientModel);
std::string cloudDisplayName(const AppModel& model);

struct TooltipFacts {
    bool usable = false;
    bool localModelReady = false;
    bool cloudKeyStored = false;
    std::string cloudDisplayName;
};
std::string tooltip(AIEngine engine, const TooltipFacts& facts);

// The colour a choice's label is drawn in, named for the view to resolve.
enum class LabelTone { onSignal, ink, tertiary };
struct ChoiceLook {
    bool selected = false;
    // A selected choice stays pressable even when it cannot be used.
    bool enabled = false;
    bool pointer = false;
    // The capsule's opacity while selected; none when not selected.
    std::optional<double> capsuleOpacity;
    LabelTone tone = LabelTone::ink;

    friend bool operator==(const ChoiceLook&, const ChoiceLook&) = default;
};
ChoiceLook choiceLook(bool selected, bool usable);

} // namespace EngineChooserText

} // namespace orvane
