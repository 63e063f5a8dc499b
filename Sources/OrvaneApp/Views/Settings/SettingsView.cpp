/*
 * Builds the settings page as a column of cards and keeps its controls in step with the model. A
 * change made in a control goes through edit into the model's AppSettings, and refresh then writes
 * the stored values back to the controls; the appearance choice is the exception, as it lives in
 * QSettings. Construction has to create the controls before the first refresh, which uses their
 * pointers without checking them. Controls tied to a list, such as the metric chips and retention
 * pickers, are matched to their settings by position, so the order of building and of refreshing
 * must agree.
 */
#include "OrvaneApp/Views/Settings/SettingsView.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Desktop/AppearanceSetting.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Settings/SettingsRows.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = SettingsText;

namespace {

// Items go in with their labels only, so an item's index is the sole link to its option. Handlers
// and refresh must index the same span that filled the menu.
QComboBox* optionMenu(std::span<const Text::Option> options) {
    auto* menu = new QComboBox;
    for (const auto& option : options) {
        menu->addItem(toQString(option.label));
    }
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return menu;
}

// The returned row has no parent yet. Once the caller adds it to a card's layout, Qt gives its
// widgets to that card. The control gets the label as its accessible name because the visible
// label is a separate widget that a screen reader would not connect to it.
QHBoxLayout* labelled(const char* label, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->addWidget(new TokenLabel(toQString(label), uiFont(13), Theme::ink));
    row->addStretch(1);
    row->addWidget(control);
    control->setAccessibleName(toQString(label));
    return row;
}

} // namespace

SettingsView::SettingsView(AppModel& model, const AppUpdater* updater, QWidget* parent)
    : QWidget(parent), model_(model), updater_(updater),
      refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("settingsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new Page;
    outer->addWidget(page);
    page->sections().addWidget(new PageHeader(toQString(Text::title), toQString(Text::subtitle)));
    // Has to be set before the build calls, since addCard appends to this layout.
    cards_ = &page->sections();

    buildAppearance();
    buildSampling();
    buildRetention();
    buildNotifications();
    buildCleanup();
    buildPolicies();
    buildAI();
    buildCloud();
    buildFolderAccess();
    buildSystemHelper();
    buildData();
    buildUpdates();
    buildAbout();
    // The stretch goes in after the last card, so spare height gathers at the bottom instead of
    // spreading the cards apart.
    cards_->addStretch(1);

    // These are the sources outside the page whose changes the cards display. A card that starts
    // to show another model value needs its signal added here, or it stays stale until something
    // else causes a refresh.
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    refresh_->follow(&model_, &AppModel::trayMissingDidChange);
    refresh_->follow(&model_.assistant(), &AssistantModel::cloudKeyStoredDidChange);
    refresh_->follow(&model_.assistant(), &AssistantModel::cloudTokensUsedDidChange);
    refresh_->follow(&model_, &AppModel::fullDiskAccessGrantedDidChange);
    refresh_->follow(&model_.quarantine(), &QuarantineModel::sysHelperInstalledDidChange);
    refresh_->follow(&model_.quarantine(), &QuarantineModel::helperBusyDidChange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    // Fills the controls at once, without waiting for a first signal from the model.
    refresh();
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The cloud card shows the current token use each time the page comes into view.
    model_.assistant().refreshCloudUsage();
}

// Passes one change to the model and then redraws from what the model now holds, so a value the
// model adjusted is what the user sees. While the model applies a change, applying_ makes a nested
// call return without effect, so a control that reacts to the change cannot start a second one.
// The flag is already cleared when refresh runs, which is why refresh blocks the controls' signals
// itself.
void SettingsView::edit(const std::function<void(AppSettings&)>& change) {
    if (applying_) {
        return;
    }
    applying_ = true;
    model_.changeSettings(change);
    ++changesApplied_;
    applying_ = false;
    refresh();
}

Card* SettingsView::addCard(const char* title) {
    auto* card = new Card(toQString(title), 22);
    // This name is the key card() searches by, so two cards must not share a title. A title that
    // matches none gives a null pointer there.
    card->setObjectName(QStringLiteral("card-") + toQString(title));
    card->content().setSpacing(10);
    cards_->addWidget(card);
    return card;
}

Card* SettingsView::card(const QString& title) const {
    return findChild<Card*>(QStringLiteral("card-") + title);
}

// Ties a check box to one bool member of AppSettings through a member pointer. The same pair goes
// into toggles_, so a switch made here is both stored and refreshed without further code.
QCheckBox* SettingsView::toggle(const char* label, bool AppSettings::*field) {
    auto* box = new QCheckBox(toQString(label));
    box->setFont(uiFont(13));
    // The toggled signal also fires when code changes the box, so refresh has to block it.
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        edit([field, on](AppSettings& settings) { settings.*field = on; });
    });
    toggles_.emplace_back(box, field);
    return box;
}

// Opens the application's default store, or the INI file when a path is set. Each call makes a new
// object that the caller owns; nothing is cached between calls.
std::unique_ptr<QSettings> SettingsView::appearanceSettings() const {
    if (appearanceFile_.isEmpty()) {
        return std::make_unique<QSettings>();
    }
    return std::make_unique<QSettings>(appearanceFile_, QSettings::IniFormat);
}

void SettingsView::buildAppearance() {
    Card* card = addCard(Text::appearanceTitle);
    std::vector<QString> labels;
    for (const char* label : Text::appearanceChoices) {
        labels.push_back(toQString(label));
    }
    appearance_ = new SegmentedPicker(toQString(Text::appearanceLabel), labels);
    appearance_->setObjectName(QStringLiteral("appearancePicker"));
    connect(appearance_, &SegmentedPicker::chosen, this, [this](int index) {
        // The picker's index is used as a position in allAppearanceChoices, so the labels must be
        // in that order. An index outside the list makes at() throw.
        const AppearanceChoice choice = allAppearanceChoices.at(static_cast<std::size_t>(index));
        // The temporary QSettings is destroyed at the end of this statement and writes its changes
        // out then, so the choice is stored before the model announces it.
        storeAppearanceChoice(*appearanceSettings(), choice);
        // Whoever paints the application follows the settings' change signal.
        model_.appearanceChosen();
        ++changesApplied_;
        refresh();
    });
    card->content().addLayout(labelled(Text::appearanceLabel, appearance_));
    card->content().addWidget(hint(toQString(Text::appearanceHint)));
}

void SettingsView::buildSampling() {
    Card* card = addCard(Text::samplingTitle);
    auto& content = card->content();
    // A default-constructed AppSettings supplies the fallback each slider row is given, so the
    // defaults are defined in one place.
    const AppSettings defaults;
    foreground_ = new SliderRow(
        Text::foreground, 1, 10, 1, "s", defaults.foregroundSampleSeconds, [this](double value) {
            edit([value](AppSettings& s) { s.foregroundSampleSeconds = value; });
        });
    background_ = new SliderRow(
        Text::background, 5, 120, 5, "s", defaults.backgroundSampleSeconds, [this](double value) {
            edit([value](AppSettings& s) { s.backgroundSampleSeconds = value; });
        });
    processes_ = new SliderRow(
        Text::processes, 2, 30, 1, "s", defaults.processSampleSeconds, [this](double value) {
            edit([value](AppSettings& s) { s.processSampleSeconds = value; });
        });
    content.addWidget(foreground_);
    content.addWidget(background_);
    content.addWidget(processes_);
    content.addWidget(toggle(Text::menuBar, &AppSettings::menuBarEnabled));
    trayMissing_ = hint(toQString(Text::trayMissingHint));
    trayMissing_->setObjectName(QStringLiteral("trayMissingHint"));
    content.addWidget(trayMissing_);

    // The chips share one container so that refresh can disable the whole row when the tray item
    // is switched off.
    metricChips_ = new QWidget;
    auto* chips = new QHBoxLayout(metricChips_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->addWidget(new TokenLabel(toQString(Text::menuBarShows), uiFont(13), Theme::ink));
    chips->addStretch(1);
    for (const auto& metric : Text::menuBarMetrics) {
        auto* chip = new QuietButton(toQString(metric.title));
        chip->setButtonSize(ButtonSize::compact);
        chip->setObjectName(QStringLiteral("metric-") + toQString(metric.id));
        chip->setCheckable(true);
        // Capturing the bare id pointer is fine here: it points to a string literal in a constexpr
        // table, which lives as long as the program.
        connect(chip, &QAbstractButton::toggled, this, [this, id = metric.id](bool on) {
            edit([id, on](AppSettings& s) {
                // withMetric takes its list by value, so the stored list is moved in and the
                // result assigned back, without copying the strings.
                s.menuBarMetrics = Text::withMetric(std::move(s.menuBarMetrics), id, on);
            });
        });
        chips->addWidget(chip);
        // Chips are kept in the order of menuBarMetrics, because refresh finds each chip's metric
        // by its index.
        chips_.push_back(chip);
    }
    content.addWidget(metricChips_);
    // There is no camera notch here, so the menu bar always has room: no room note.
    content.addWidget(toggle(Text::sensorsSwitch, &AppSettings::readUndocumentedSensors));
    content.addWidget(hint(toQString(Text::sensorsHint)));
}

void SettingsView::buildRetention() {
    Card* card = addCard(Text::retentionTitle);
    // The order has to match retentionRows here and the array of values in refresh. Swapping two
    // fields in one place only would store one row's duration under another's setting.
    const std::array<double RetentionPolicy::*, 4> fields{
        &RetentionPolicy::rawSeconds, &RetentionPolicy::minuteSeconds,
        &RetentionPolicy::hourSeconds, &RetentionPolicy::daySeconds};
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // The member pointer is captured by value, since the fields array is gone by the time the
        // user picks a duration.
        auto* picker = new RetentionPicker(
            Text::retentionRows[index], [this, field = fields[index]](double seconds) {
                edit([field, seconds](AppSettings& s) { s.retention.*field = seconds; });
            });
        picker->setObjectName(QStringLiteral("retention-") + QString::number(index));
        card->content().addWidget(picker);
        retention_.push_back(picker);
    }
    card->content().addWidget(hint(toQString(Text::retentionHint)));
}

void SettingsView::buildNotifications() {
    Card* card = addCard(Text::notificationsTitle);
    card->content().addWidget(
        toggle(Text::enableNotifications, &AppSettings::notificationsEnabled));
    // The switch for all notifications stays outside this group. Inside it, turning notifications
    // off would disable the very switch needed to turn them back on.
    notificationGroup_ = new QWidget;
    auto* group = new QVBoxLayout(notificationGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(10);
    group->addWidget(toggle(Text::thermal, &AppSettings::alertOnThermalPressure));
    group->addWidget(toggle(Text::memory, &AppSettings::alertOnMemoryPressure));
    const AppSettings defaults;
    lowDisk_ = new SliderRow(Text::lowDisk, 2, 30, 1, "%", defaults.alertOnDiskLowPercent,
                             [this](double value) {
                                 edit([value](AppSettings& s) { s.alertOnDiskLowPercent = value; });
                             });
    runaway_ = new SliderRow(
        Text::runaway, 2, 60, 1, " min", defaults.alertOnRunawayCPUMinutes, [this](double value) {
            edit([value](AppSettings& s) { s.alertOnRunawayCPUMinutes = value; });
        });
    group->addWidget(lowDisk_);
    group->addWidget(runaway_);
    card->content().addWidget(notificationGroup_);
}

void SettingsView::buildCleanup() {
    Card* card = addCard(Text::cleanupTitle);
    auto& content = card->content();
    content.addWidget(toggle(Text::quarantine, &AppSettings::quarantineEnabled));
    auto* keep = new QHBoxLayout;
    keepDaysLabel_ = new TokenLabel({}, uiFont(13), Theme::ink);
    keep->addWidget(keepDaysLabel_);
    keep->addStretch(1);
    keepDays_ = new QSpinBox;
    keepDays_->setObjectName(QStringLiteral("keepDays"));
    // The range is set before the signal is connected. A new spin box holds 0, so this call moves
    // it to 1, and a connected handler would store 1 day over the user's setting while the page is
    // being built.
    keepDays_->setRange(1, 90);
    // With Qt's default keyboard tracking the signal comes while the user types, so entering 45
    // can store 4 on the way.
    connect(keepDays_, &QSpinBox::valueChanged, this, [this](int days) {
        edit([days](AppSettings& s) { s.quarantineRetentionDays = days; });
    });
    keep->addWidget(keepDays_);
    content.addLayout(keep);
    scanEvery_ = optionMenu(Text::scanOptions);
    scanEvery_->setObjectName(QStringLiteral("scanEvery"));
    // activated is sent only when the user picks an item, so the index is never the -1 that
    // refresh may set, and the cast to an unsigned index holds.
    connect(scanEvery_, &QComboBox::activated, this, [this](int index) {
        // Options hold doubles for all menus, but this setting is a whole number of days. The
        // values 0, 1, 7 and 30 convert exactly.
        const auto days =
            static_cast<std::int64_t>(Text::scanOptions[static_cast<std::size_t>(index)].value);
        edit([days](AppSettings& s) { s.scanEveryDays = days; });
    });
    content.addLayout(labelled(Text::scanLabel, scanEvery_));
    junk_ = optionMenu(Text::junkOptions);
    junk_->setObjectName(QStringLiteral("junk"));
    connect(junk_, &QComboBox::activated, this, [this](int index) {
        const double gigabytes = Text::junkOptions[static_cast<std::size_t>(index)].value;
        edit([gigabytes](AppSettings& s) { s.notifyWhenJunkGB = gigabytes; });
    });
    content.addLayout(labelled(Text::junkLabel, junk_));
    content.addWidget(hint(toQString(Text::scanHint)));
    content.addWidget(hint(toQString(Text::quarantineHint)));
}

void SettingsView::buildPolicies() {
    Card* card = addCard(Text::policiesTitle);
    profile_ = new QComboBox;
    profile_->setObjectName(QStringLiteral("profile"));
    // Each item carries its profile's number as data, so the handler and refresh do not depend on
    // the order of the list.
    for (const auto profile : allPerformanceProfileIDs) {
        profile_->addItem(QString::fromStdString(Text::profileLabel(profile)),
                          static_cast<int>(profile));
    }
    profile_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(profile_, &QComboBox::activated, this, [this](int index) {
        const auto chosen = static_cast<PerformanceProfileID>(profile_->itemData(index).toInt());
        edit([chosen](AppSettings& s) { s.activeProfile = chosen; });
    });
    card->content().addLayout(labelled(Text::activeProfile, profile_));
    card->content().addWidget(
        toggle(Text::throttling, &AppSettings::experimentalThrottlingEnabled));
    card->content().addWidget(hint(toQString(Text::throttlingHint)));
}

// Copies the stored values into the controls and never writes to the settings. Controls set
// directly are blocked for the length of their scope: without that, setting a check box or the
// spin box would look like a user's change and call edit, which calls refresh again.
void SettingsView::refresh() {
    const AppSettings& settings = model_.settings();
    const AppSettings defaults;
    for (auto& [box, field] : toggles_) {
        const QSignalBlocker quiet(box);
        box->setChecked(settings.*field);
    }
    {
        const QSignalBlocker quiet(appearance_);
        // Here the choice's numeric value is used as the segment index, so the enumerators must be
        // numbered from 0 in the order of the segments.
        appearance_->setCurrent(static_cast<int>(storedAppearanceChoice(*appearanceSettings())));
    }
    foreground_->show(settings.foregroundSampleSeconds);
    background_->show(settings.backgroundSampleSeconds);
    processes_->show(settings.processSampleSeconds);
    lowDisk_->show(settings.alertOnDiskLowPercent);
    runaway_->show(settings.alertOnRunawayCPUMinutes);
    // The chips still show the stored selection when the row is disabled, so it is there again
    // when the tray item is switched back on.
    for (std::size_t index = 0; index < chips_.size(); ++index) {
        const QSignalBlocker quiet(chips_[index]);
        chips_[index]->setChecked(
            Text::metricOn(settings.menuBarMetrics, Text::menuBarMetrics[index].id));
    }
    metricChips_->setEnabled(settings.menuBarEnabled);
    trayMissing_->setVisible(model_.trayMissing());
    const std::array<double, 4> retention{
        settings.retention.rawSeconds, settings.retention.minuteSeconds,
        settings.retention.hourSeconds, settings.retention.daySeconds};
    for (std::size_t index = 0; index < retention_.size(); ++index) {
        retention_[index]->show(retention[index]);
    }
    notificationGroup_->setEnabled(settings.notificationsEnabled);
    {
        const QSignalBlocker quiet(keepDays_);
        // A stored 0 or negative count is shown as the default number of days, both in the box and
        // in the label.
        const std::int64_t days = settings.quarantineRetentionDays > 0
                                      ? settings.quarantineRetentionDays
                                      : defaults.quarantineRetentionDays;
        // Clamping comes before the cast, so a huge 64-bit count cannot overflow an int. With 120
        // stored, the box shows 90 while the label says 120 days, and since signals are blocked
        // the 120 stays stored until the user changes it.
        keepDays_->setValue(static_cast<int>(std::clamp<std::int64_t>(days, 1, 90)));
        keepDaysLabel_->setText(QString::fromStdString(Text::keepDays(days)));
        keepDays_->setEnabled(settings.quarantineEnabled);
    }
    {
        const QSignalBlocker quiet(scanEvery_);
        // A stored value that is none of the options, such as 14 days, gives index -1 and leaves
        // the menu without a selection, rather than showing a choice the user did not make.
        const auto index =
            Text::optionIndex(Text::scanOptions, static_cast<double>(settings.scanEveryDays));
        scanEvery_->setCurrentIndex(index ? static_cast<int>(*index) : -1);
    }
    {
        const QSignalBlocker quiet(junk_);
        const auto index = Text::optionIndex(Text::junkOptions, settings.notifyWhenJunkGB);
        junk_->setCurrentIndex(index ? static_cast<int>(*index) : -1);
    }
    {
        const QSignalBlocker quiet(profile_);
        // findData gives -1 for a profile that is not in the list, which likewise clears the
        // selection.
        profile_->setCurrentIndex(profile_->findData(static_cast<int>(settings.activeProfile)));
    }
    refreshCloud();
    refreshSystem();
    refreshAbout();
}

} // namespace orvane
