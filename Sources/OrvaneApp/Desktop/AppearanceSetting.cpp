/*
 * Keeps the appearance choice as text in the given settings; a missing key reads as an empty
 * string, which matches no choice and so becomes "system".
 */
#include "OrvaneApp/Desktop/AppearanceSetting.hpp"

#include <QSettings>

namespace orvane {

AppearanceChoice storedAppearanceChoice(const QSettings& settings) {
    const QByteArray stored =
        settings.value(QString::fromLatin1(appearanceSettingKey)).toString().toUtf8();
    return appearanceChoiceFrom(
        std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())));
}

void storeAppearanceChoice(QSettings& settings, AppearanceChoice choice) {
    const std::string_view text = storedText(choice);
    settings.setValue(QString::fromLatin1(appearanceSettingKey),
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Writes the choice out now instead of waiting for Qt to do it later.
    settings.sync();
}

} // namespace orvane
