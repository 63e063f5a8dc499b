/*
 * Builds one row of text per interface that listedInterfaces() selects from a snapshot. The work
 * happens in the constructor, so new figures need a new widget.
 */
#include "OrvaneApp/Views/Activity/NetworkInterfaces.hpp"

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

// For wlan0 this looks for the folder /sys/class/net/wlan0/wireless; a name without such a folder,
// as is usual for eth0, is returned unchanged.
QString NetworkInterfaces::displayName(const std::string& kernelName) {
    const QString name = QString::fromStdString(kernelName);
    // The kernel marks wireless devices with a "wireless" folder of their own.
    if (QFileInfo(QStringLiteral("/sys/class/net/%1/wireless").arg(name)).isDir()) {
        return QStringLiteral("Wi-Fi");
    }
    return name;
}

NetworkInterfaces::NetworkInterfaces(const NetworkSnapshot& network, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("networkInterfaces"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const auto listed = listedInterfaces(network);
    // With nothing to list, the hidden widget also ignores its size hints, so it claims no room.
    if (listed.empty()) {
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    for (const auto& rate : listed) {
        const auto text = interfaceRowText(rate, displayName(rate.name).toStdString());
        auto* row = new QHBoxLayout;
        // A width of 0 leaves the label its natural size; the fixed widths line the columns up
        // across rows.
        const auto cell = [&](const std::string& value, QFont font, DynamicColour colour,
                              int width) {
            auto* label = new TokenLabel(QString::fromStdString(value), font, colour, this);
            if (width > 0) {
                label->setFixedWidth(width);
            }
            row->addWidget(label);
            return label;
        };
        // The object name uses the kernel's name, since several wireless devices would share the
        // label Wi-Fi.
        cell(text.name, uiFont(12, QFont::Medium), Theme::ink, 140)
            ->setObjectName(QStringLiteral("interface-") + QString::fromStdString(rate.name));
        cell(text.download, uiFont(12), Theme::ink, 110);
        cell(text.upload, uiFont(12), Theme::ink, 110);
        cell(text.totals, uiFont(12), Theme::inkTertiary, 0);
        row->addStretch(1);
        layout->addLayout(row);
    }
}

} // namespace orvane
