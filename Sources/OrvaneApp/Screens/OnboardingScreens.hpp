#pragma once
// Renders of the onboarding flow (each step, the cloud form) and each state of the local model
// row, built on the screen model.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize onboardingSize{680, 620};
inline constexpr QSize modelRowSize{640, 290};

enum class OnboardingRender { privacy, aiLocal, aiNoModel, aiCloud, thisComputer };
std::unique_ptr<QWidget> buildOnboarding(OnboardingRender render);

enum class ModelRowRender {
    absent,
    downloading,
    verifying,
    installed,
    failed,
    removed,
    incompatible,
    noModel,
    noRuntime,
};
std::unique_ptr<QWidget> buildModelRow(ModelRowRender render);

} // namespace orvane::screens
