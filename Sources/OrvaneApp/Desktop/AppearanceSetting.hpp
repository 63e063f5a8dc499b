#pragma once
// Where the appearance chosen in Settings is kept: the application's own settings file (the
// one that also keeps the archive windows' places), under "appearance". It belongs to this
// desktop's application alone, so it stays out of the settings document the command-line
// tool and the helpers share.

#include "OrvaneApp/Desktop/ColourScheme.hpp"

class QSettings;

namespace orvane {

inline constexpr const char* appearanceSettingKey = "appearance";

AppearanceChoice storedAppearanceChoice(const QSettings& settings);
void storeAppearanceChoice(QSettings& settings, AppearanceChoice choice);

} // namespace orvane
