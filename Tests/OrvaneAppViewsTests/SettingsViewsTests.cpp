/*
 * Drives the settings screen and its uninstall sheet as a user would, then checks both what is
 * shown and what the model stored. A test opens the screen over a fixture's model, finds controls
 * by object name, text or accessible name, works them, and lets posted events run before looking
 * at the result. Anything the screen should show from the start has to be in the model before it
 * is opened. Work started in the background must be finished before its outcome is read. The
 * uninstall sheet is also tested on its own, over a model with real files and a real quarantine.
 */
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/AIEngine/EngineChooser.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Settings/SettingsRows.hpp"
#include "OrvaneApp/Views/Settings/SettingsView.hpp"
#include "OrvaneApp/Views/Settings/UninstallSheet.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "OrvaneAppModelTests/RemovalModelSupport.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

using testing::AppModelFixture;

// Searches the whole tree below `parent`, not just direct children, and gives null where no widget
// has both this type and this name. Several tests rely on that null to show that a control does
// not exist at all, which is stricter than its being hidden.
template <typename Widget> Widget* child(QWidget& parent, const QString& name) {
    return parent.findChild<Widget*>(name);
}

// Runs what a click or a model change has posted. Deferred deletions need the second call, because
// processEvents() does not carry them out when no event loop is running; without it, replaced
// widgets would still be found by name. The deletions come last so that those asked for by the
// first call are included.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Matches the whole visible text exactly, so a reworded label gives null here and the test that
// uses it has to be changed along with the screen.
QCheckBox* toggleNamed(QWidget& parent, const char* label) {
    for (auto* box : parent.findChildren<QCheckBox*>()) {
        if (box->text() == QString::fromUtf8(label)) {
            return box;
        }
    }
    return nullptr;
}

// A slider has no text of its own, so it is found by the name it gives to assistive technology.
// Changing that name breaks the tests as well.
QSlider* sliderNamed(QWidget& parent, const char* label) {
    for (auto* slider : parent.findChildren<QSlider*>()) {
        if (slider->accessibleName() == QString::fromUtf8(label)) {
            return slider;
        }
    }
    return nullptr;
}

// Relies on the slider being a direct child of its row: with another widget between the two, the
// cast fails and the result is null.
SliderRow* sliderRowNamed(QWidget& parent, const char* label) {
    auto* slider = sliderNamed(parent, label);
    return slider ? qobject_cast<SliderRow*>(slider->parentWidget()) : nullptr;
}

// Each test gets its own model and settings from the fixture, so nothing stored by one test is
// seen by the next. The screen is not made until show() is called, which leaves a test time to
// prepare the model.
class SettingsViews : public ::testing::Test {
protected:
    // The screen goes first, so that whatever the remaining background work still delivers finds
    // no widgets to update. The work is then waited for while the fixture's model is still alive.
    void TearDown() override {
        view.reset();
        testing::finishBackgroundWork();
    }

    AppModel& model() { return fixture.model(); }

    // Opens a new screen over the current state of the model and returns it laid out. The
    // reference holds until the next call or TearDown(), both of which destroy the screen.
    SettingsView& show() {
        view = std::make_unique<SettingsView>(model());
        view->resize(1000, 900);
        view->show();
        settle();
        return *view;
    }

    // Declared before `view` because members are destroyed in reverse order: the screen refers to
    // the model and must not outlive it.
    AppModelFixture fixture;
    std::unique_ptr<SettingsView> view;
};

// Each control, worked by the user, stores its field with exactly one hand-over to the model.
TEST_F(SettingsViews, EachControlStoresItsFieldWithOneChange) {
    auto& screen = show();
    // The cases run in this order on one screen, so each starts from what the earlier ones stored.
    // Controls are looked up when `act` runs, not when the table is built, so a control that was
    // replaced in between is still found. A slider's position is not always its value: position 3
    // in the background stands for 15 seconds, position 4 in the foreground for 4. Combo boxes
    // have `activated` emitted by hand because Qt sends it for a user's choice, not for a change
    // made in code.
    const struct {
        const char* what;
        std::function<void()> act;
        std::function<bool(const AppSettings&)> stored;
    } cases[] = {
        {"background slider",
         [&] { sliderNamed(screen, "Refresh in the background")->setValue(3); },
         [](const AppSettings& s) { return s.backgroundSampleSeconds == 15; }},
        {"foreground slider",
         [&] { sliderNamed(screen, "Refresh while the window is open")->setValue(4); },
         [](const AppSettings& s) { return s.foregroundSampleSeconds == 4; }},
        {"process slider", [&] { sliderNamed(screen, "Process list refresh")->setValue(9); },
         [](const AppSettings& s) { return s.processSampleSeconds == 9; }},
        {"chip", [&] { child<QAbstractButton>(screen, "metric-power")->click(); },
         [](const AppSettings& s) {
             // The whole list is compared, so the click must add power after the two metrics
             // already chosen, keeping both them and their order.
             return s.menuBarMetrics == std::vector<std::string>{"cpu", "memory", "power"};
         }},
        {"menu bar", [&] { toggleNamed(screen, "Show Kestrin in the system tray")->click(); },
         [](const AppSettings& s) { return !s.menuBarEnabled; }},
        {"sensors",
         [&] { toggleNamed(screen, "Read temperature, fan and power sensors")->click(); },
         [](const AppSettings& s) { return !s.readUndocumentedSensors; }},
        {"raw retention",
         [&] { emit child<RetentionPicker>(screen, "retention-0")->menu()->activated(2); },
         [](const AppSettings& s) { return s.retention.rawSeconds == 86400; }},
        {"daily retention",
         [&] { emit child<RetentionPicker>(screen, "retention-3")->menu()->activated(0); },
         [](const AppSettings& s) { return s.retention.daySeconds == 31536000; }},
        {"thermal", [&] { toggleNamed(screen, "Sustained thermal pressure")->click(); },
         [](const AppSettings& s) { return !s.alertOnThermalPressure; }},
        {"notifications", [&] { toggleNamed(screen, "Enable notifications")->click(); },
         [](const AppSettings& s) { return !s.notificationsEnabled; }},
        {"low disk", [&] { sliderNamed(screen, "Low disk space below")->setValue(20); },
         [](const AppSettings& s) { return s.alertOnDiskLowPercent == 20; }},
        {"runaway", [&] { sliderNamed(screen, "Runaway CPU after")->setValue(30); },
         [](const AppSettings& s) { return s.alertOnRunawayCPUMinutes == 30; }},
        {"quarantine",
         [&] { toggleNamed(screen, "Move items to quarantine instead of deleting")->click(); },
         [](const AppSettings& s) { return !s.quarantineEnabled; }},
        {"keep days", [&] { child<QSpinBox>(screen, "keepDays")->setValue(30); },
         [](const AppSettings& s) { return s.quarantineRetentionDays == 30; }},
        {"scan", [&] { emit child<QComboBox>(screen, "scanEvery")->activated(3); },
         [](const AppSettings& s) { return s.scanEveryDays == 30; }},
        {"junk", [&] { emit child<QComboBox>(screen, "junk")->activated(3); },
         [](const AppSettings& s) { return s.notifyWhenJunkGB == 20; }},
        {"profile", [&] { emit child<QComboBox>(screen, "profile")->activated(4); },
         [](const AppSettings& s) { return s.activeProfile == PerformanceProfileID::developer; }},
        {"throttling", [&] { toggleNamed(screen, "Enable experimental CPU throttling")->click(); },
         [](const AppSettings& s) { return s.experimentalThrottlingEnabled; }},
        {"provider", [&] { emit child<QComboBox>(screen, "cloudProvider")->activated(1); },
         [](const AppSettings& s) { return s.cloudProvider == "openai"; }},
        {"token limit", [&] { emit child<QComboBox>(screen, "tokenLimit")->activated(2); },
         [](const AppSettings& s) { return s.cloudTokenLimit == 500'000; }},
        {"period", [&] { emit child<SegmentedPicker>(screen, "limitPeriod")->chosen(0); },
         [](const AppSettings& s) { return s.cloudLimitPeriod == CloudLimitPeriod::day; }},
    };
    for (const auto& item : cases) {
        // Read anew for each case, so the check is on the difference: a control that reports one
        // action twice gives `before + 2` and fails, even though the stored value is right.
        const int before = screen.changesApplied();
        item.act();
        settle();
        EXPECT_EQ(screen.changesApplied(), before + 1) << item.what;
        EXPECT_TRUE(item.stored(model().settings())) << item.what;
        // The same test is put to a fresh load from the store, since a change held only by the
        // running model would pass the line above and be lost at the next start.
        EXPECT_TRUE(item.stored(model().settingsStore()->load())) << item.what;
    }
}

// System, Light or Dark is kept in the application's own settings file, and every choice tells
// whoever paints the application through the settings' change signal.
TEST_F(SettingsViews, TheAppearanceChoiceIsStoredAndShown) {
    auto& screen = show();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Kestrin.conf"));
    // Set before the first click, because the choices are read back from this very file below.
    screen.setAppearanceFile(file);
    auto* picker = child<SegmentedPicker>(screen, "appearancePicker");
    ASSERT_NE(picker, nullptr);
    int told = 0;
    QObject::connect(&model(), &AppModel::settingsDidChange, &screen, [&told] { ++told; });
    // Each round picks a different segment from the one before, so the three clicks are three real
    // changes and the signal is expected exactly three times.
    for (const auto& [segment, stored] :
         {std::pair{2, "dark"}, std::pair{1, "light"}, std::pair{0, "system"}}) {
        picker->segment(segment)->click();
        settle();
        EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("appearance").toString(),
                  QString::fromLatin1(stored));
        EXPECT_EQ(picker->current(), segment);
    }
    EXPECT_EQ(told, 3);
}

TEST_F(SettingsViews, TheEngineChooserStoresItsChoiceItself) {
    auto& screen = show();
    auto* chooser = screen.findChild<EngineChooser*>();
    ASSERT_NE(chooser, nullptr);
    // Nothing installed and no key: the local model stays chosen but cannot be used.
    EXPECT_TRUE(chooser->choice(AIEngine::local)->isEnabled());
    // The tooltip names the step that would make the engine usable, so its wording is part of what
    // is tested.
    EXPECT_EQ(chooser->choice(AIEngine::local)->toolTip(),
              "Install the local model first (Settings › AI).");
    EXPECT_FALSE(chooser->choice(AIEngine::cloud)->isEnabled());
    EXPECT_EQ(chooser->choice(AIEngine::cloud)->toolTip(),
              "Save an API key for your cloud provider first (Settings › AI).");
    auto* row = screen.findChild<EngineRow*>();
    EXPECT_FALSE(row->reasonRow()->isHidden());
    EXPECT_EQ(row->reasonLabel()->text(),
              "The local model is not installed, so the built-in rules work instead.");
    // The rules need neither an installed model nor a key, so choosing them also takes away the
    // reason row that explained the fallback.
    chooser->choice(AIEngine::rules)->click();
    settle();
    // Read from the store, as the chooser saves its choice without the screen's own change path
    // being involved in this check.
    EXPECT_EQ(model().settingsStore()->load().decisionsEngine, AIEngine::rules);
    EXPECT_TRUE(row->reasonRow()->isHidden());
}

// Two kinds of odd value are told apart. A usable one that the control cannot offer is shown as it
// is: 30 seconds reads "30s". One that makes no sense gives way to the default: NaN reads "10s"
// and -4 minutes reads "10 min".
TEST_F(SettingsViews, ValuesOutsideTheControlsShowAsStoredAndDamagedOnesShowTheirDefault) {
    AppSettings settings;
    settings.foregroundSampleSeconds = 30;
    settings.backgroundSampleSeconds = std::numeric_limits<double>::quiet_NaN();
    settings.alertOnRunawayCPUMinutes = -4;
    settings.retention.rawSeconds = 43200;
    settings.retention.minuteSeconds = -1;
    settings.scanEveryDays = 14;
    // Done before the screen opens, so that the count of changes checked below covers only what
    // the screen itself hands over.
    model().setSettings(settings);
    auto& screen = show();
    EXPECT_EQ(sliderRowNamed(screen, "Refresh while the window is open")->valueText()->text(),
              "30s");
    EXPECT_EQ(sliderRowNamed(screen, "Refresh in the background")->valueText()->text(), "10s");
    EXPECT_EQ(sliderRowNamed(screen, "Runaway CPU after")->valueText()->text(), "10 min");
    auto* raw = child<RetentionPicker>(screen, "retention-0")->menu();
    // 43200 seconds is 12 hours, which is not among the three usual choices, so it gets a fourth
    // entry, placed last at index 3 and selected.
    EXPECT_EQ(raw->count(), 4);
    EXPECT_EQ(raw->currentIndex(), 3);
    auto* minute = child<RetentionPicker>(screen, "retention-1")->menu();
    // A negative time gets no entry of its own: the list keeps its three choices and the default
    // is selected.
    EXPECT_EQ(minute->count(), 3);
    EXPECT_EQ(minute->currentText(), "7 days");
    // Index -1 is Qt's "nothing selected": 14 days matches no entry, and selecting a neighbouring
    // one would show a value that is not stored.
    EXPECT_EQ(child<QComboBox>(screen, "scanEvery")->currentIndex(), -1);
    // Showing changes nothing.
    EXPECT_EQ(screen.changesApplied(), 0);
    // Still 30 in the model, so opening the screen has not pulled the value into the slider's
    // range.
    EXPECT_EQ(model().settings().foregroundSampleSeconds, 30);

    // Choosing "6 hours" stores it, and the extra entry goes.
    emit raw->activated(1);
    settle();
    EXPECT_EQ(model().settings().retention.rawSeconds, 21600);
    EXPECT_EQ(raw->count(), 3);
}

// Switching a group off disables the controls that depend on it but leaves their values alone, so
// switching it on again brings back the earlier choices.
TEST_F(SettingsViews, DisabledGroupsKeepTheirValues) {
    auto& screen = show();
    toggleNamed(screen, "Enable notifications")->click();
    settle();
    EXPECT_FALSE(toggleNamed(screen, "Sustained thermal pressure")->isEnabled());
    // The alert's own switch stays on in the model although its control can no longer be used.
    EXPECT_TRUE(model().settings().alertOnThermalPressure);
    toggleNamed(screen, "Show Kestrin in the system tray")->click();
    settle();
    EXPECT_FALSE(child<QAbstractButton>(screen, "metric-cpu")->isEnabled());
    toggleNamed(screen, "Move items to quarantine instead of deleting")->click();
    settle();
    EXPECT_FALSE(child<QSpinBox>(screen, "keepDays")->isEnabled());
    EXPECT_EQ(child<QSpinBox>(screen, "keepDays")->value(), 14);
}

TEST_F(SettingsViews, ADesktopWithoutATraySaysSoBesideTheSetting) {
    auto& screen = show();
    auto* note = child<QWidget>(screen, "trayMissingHint");
    EXPECT_TRUE(note->isHidden());
    // The model reports the missing tray after the screen is open, so the hint has to follow the
    // change and not just the state at opening.
    model().setTrayMissing(true);
    settle();
    EXPECT_FALSE(note->isHidden());
    // The setting stays on: the hint explains why nothing appears, and the user's choice is not
    // altered.
    EXPECT_TRUE(toggleNamed(screen, "Show Kestrin in the system tray")->isChecked());
}

TEST_F(SettingsViews, TheCloudKeyGoesOnlyToTheKeyringAndABlankOneIsRefused) {
    auto& screen = show();
    auto* key = child<QLineEdit>(screen, "cloudKey");
    auto* save = child<QPushButton>(screen, "saveKey");
    auto* remove = child<QPushButton>(screen, "removeKey");
    EXPECT_EQ(key->placeholderText(), "Paste key");
    EXPECT_TRUE(remove->isHidden());
    QTest::keyClicks(key, "   ");
    EXPECT_FALSE(save->isEnabled());
    // keyClicks() adds to what the field holds, so without this the key would be typed after the
    // three blanks.
    key->clear();
    QTest::keyClicks(key, "sk-secret");
    save->click();
    settle();
    // The typed key does not stay in the field after saving; from then on only the placeholder
    // tells that one is stored.
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_TRUE(model().assistant().cloudKeyStored());
    EXPECT_EQ(key->placeholderText(), "Stored in keyring");
    EXPECT_FALSE(remove->isHidden());
    // The key never reaches the settings document.
    EXPECT_EQ(toJSON(model().settingsStore()->load()).serialized().find("sk-secret"),
              std::string::npos);
    remove->click();
    settle();
    EXPECT_FALSE(model().assistant().cloudKeyStored());
    EXPECT_EQ(key->placeholderText(), "Paste key");
}

TEST_F(SettingsViews, DataCardExportsAndDeletesEverythingAfterConfirmation) {
    auto& screen = show();
    // Empty stands for a cancelled file dialog. The lambda holds a reference, so assigning a path
    // later changes what the next click receives.
    std::optional<std::string> chosen;
    screen.setChooseExportFile([&] { return chosen; });
    child<QAbstractButton>(screen, "exportDiagnostics")->click();
    EXPECT_EQ(screen.exportMessage(), QStringLiteral("Export cancelled."));
    chosen = (fixture.folder.path() / "Kestrin-diagnostics.json").string();
    child<QAbstractButton>(screen, "exportDiagnostics")->click();
    EXPECT_EQ(screen.exportMessage(),
              QStringLiteral("Diagnostics written to Kestrin-diagnostics.json."));

    std::string revealed;
    // Stands in for the file manager and records the path asked for. It does not call the second
    // argument, so no failure is reported and the note stays hidden.
    screen.setReveal([&](const std::string& path, const RevealTold&) { revealed = path; });
    child<QAbstractButton>(screen, "revealData")->click();
    EXPECT_EQ(revealed, model().paths().root.string());
    EXPECT_TRUE(child<QWidget>(screen, "revealNote")->isHidden());
    // Without a file manager the failure is said here, under the button, and nowhere else.
    const std::string notShown = "“Kestrin” could not be shown: no file manager is set up.";
    // Reports the failure at once, within the click, so the note can be checked without letting
    // events run first.
    screen.setReveal([&](const std::string&, const RevealTold& told) { told(notShown); });
    child<QAbstractButton>(screen, "revealData")->click();
    EXPECT_FALSE(child<QWidget>(screen, "revealNote")->isHidden());
    EXPECT_EQ(child<QLabel>(screen, "revealNote")->text().toStdString(), notShown);
    // Nothing is entered under the general area, so the failure is not repeated where the outcomes
    // of actions are shown.
    EXPECT_EQ(model().outcomes().lastActions().of(ActionArea::general), nullptr);

    // The stored key serves as the witness for the rest of the test: as long as it is there,
    // nothing has been deleted.
    model().assistant().saveCloudKey("sk-secret");
    child<QAbstractButton>(screen, "deleteAll")->click();
    settle();
    auto* dialog = screen.deleteConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), "Delete all Kestrin data on this computer?");
    // Return, pressed out of habit, deletes nothing.
    QTest::keyClick(dialog, Qt::Key_Return);
    settle();
    EXPECT_TRUE(model().assistant().cloudKeyStored());
    // The first dialog must be gone before the button is pressed again; otherwise the next lookup
    // could return the old dialog instead of a new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.deleteConfirmation() == nullptr; }));
    child<QAbstractButton>(screen, "deleteAll")->click();
    settle();
    dialog = screen.deleteConfirmation();
    ASSERT_NE(dialog, nullptr);
    // Cancel deletes nothing.
    for (auto* button : dialog->buttons()) {
        // Found by role, since the order of a message box's buttons differs between platforms and
        // their text may be reworded.
        if (dialog->buttonRole(button) == QMessageBox::RejectRole) {
            button->click();
        }
    }
    settle();
    EXPECT_TRUE(model().assistant().cloudKeyStored());
    child<QAbstractButton>(screen, "deleteAll")->click();
    settle();
    dialog = screen.deleteConfirmation();
    ASSERT_NE(dialog, nullptr);
    for (auto* button : dialog->buttons()) {
        if (dialog->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
        }
    }
    settle();
    // The deletion's outcome is read only after the background work has ended; letting posted
    // events run is not enough for that.
    testing::finishBackgroundWork();
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              std::optional<std::string>("Local data deleted. Items still in quarantine were "
                                         "kept."));
    EXPECT_FALSE(model().assistant().cloudKeyStored());
}

TEST_F(SettingsViews, StatusCardsFollowTheModel) {
    auto& screen = show();
    EXPECT_EQ(child<design::TokenLabel>(screen, "noUpdateController")->text(),
              "Updates come with this system's packages: this build has no update feed of its "
              "own.");
    // No grant to ask for here: the card says what is read, with neither a way to the
    // system's settings nor a per-folder switch.
    EXPECT_EQ(child<design::TokenLabel>(screen, "accessStatus")->text(),
              "Every folder your account may read is scanned");
    EXPECT_EQ(child<QWidget>(screen, "openFullDiskAccess"), nullptr);
    for (const auto* box : screen.findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(box->text().contains("folder by folder")) << box->text().toStdString();
    }

    // "Install…" reaches the model's helper client, which starts or says why it cannot.
    ASSERT_NE(child<QAbstractButton>(screen, "installHelper"), nullptr);
    child<QAbstractButton>(screen, "installHelper")->click();
    settle();
    // Both results are right, depending on the computer the test runs on: the installation is
    // under way, or an outcome says why it is not.
    EXPECT_TRUE(model().quarantine().helperBusy() ||
                model().outcomes().lastActions().of(ActionArea::general) != nullptr);
    // The real attempt has to end before states are injected, or its result could overwrite them.
    testing::finishBackgroundWork();
    settle();
    // Installed and busy are set together, so the next check sees an installed helper with work in
    // progress: a busy label in the row and no button to reinstall.
    inject(model().quarantine()).setSysHelperInstalled(true);
    inject(model().quarantine()).setHelperBusy(true);
    // The first pass can itself post events, for instance while widgets are replaced, and the
    // second lets those run too.
    settle();
    settle();
    // Looked up again by name at each check, as the row's controls come and go with the helper's
    // state and a kept pointer could dangle.
    EXPECT_EQ(child<QWidget>(screen, "reinstallHelper"), nullptr);
    EXPECT_NE(child<QWidget>(screen, "helperRow")->findChild<design::BusyLabel*>(), nullptr);
    inject(model().quarantine()).setHelperBusy(false);
    settle();
    settle();
    EXPECT_NE(child<QWidget>(screen, "reinstallHelper"), nullptr);
    EXPECT_NE(child<QWidget>(screen, "removeHelper"), nullptr);
    EXPECT_EQ(child<design::TokenLabel>(screen, "helperStatus")->text(), "Installed");

    EXPECT_EQ(child<design::TokenLabel>(screen, "usesNow")->text(), "0.0% of one core, 0 B");
    EXPECT_EQ(child<design::TokenLabel>(screen, "measuringTakes")->text(), "0.0 ms each time");
}

// The build puts the notices beside the application's program; About looks for them from the
// running program's folder, which for these tests is that same folder.
TEST_F(SettingsViews, AboutOffersTheNoticesLyingBesideTheProgram) {
    const QDir programs = QFileInfo(QStringLiteral(KESTRIN_APP_EXECUTABLE)).absoluteDir();
    // A precondition of the test: if the two folders differ, About would look elsewhere and the
    // checks below would say nothing about it. Canonical paths are compared so that a symbolic
    // link does not make one folder look like two.
    ASSERT_EQ(QDir(QCoreApplication::applicationDirPath()).canonicalPath(),
              programs.canonicalPath());
    ASSERT_TRUE(QFileInfo(programs.filePath(QStringLiteral("third-party-notices.txt"))).isFile());

    auto& screen = show();
    auto* notices = child<QAbstractButton>(screen, "thirdPartyNotices");
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(notices->text(), "Third-party notices");
    auto* builtWith = child<design::TokenLabel>(screen, "builtWith");
    ASSERT_NE(builtWith, nullptr);
    // Only the beginning is fixed, so the text may go on after these names.
    EXPECT_TRUE(builtWith->text().startsWith("Built with Qt 6 (LGPL-3.0-only), SQLite (Public "
                                             "domain), llama.cpp and ggml (MIT)"))
        << builtWith->text().toStdString();
}

TEST_F(SettingsViews, TheUninstallSheetShowsThePlanForTheChoice) {
    auto& screen = show();
    child<QAbstractButton>(screen, "uninstallKestrin")->click();
    settle();
    auto* sheet = screen.uninstallSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->restoreOption()->isChecked());
    // Putting items back is the choice made beforehand; deleting them takes a click by the user.
    EXPECT_TRUE(sheet->restore());
    EXPECT_FALSE(sheet->findChildren<design::TokenLabel*>(QStringLiteral("planStep")).isEmpty());
    sheet->deleteOption()->click();
    settle();
    EXPECT_FALSE(sheet->restore());
    EXPECT_EQ(sheet->uninstallButton()->text(), "Uninstall");
    // Escape closes the sheet while nothing runs.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing takes effect through posted events, so the screen forgets the sheet only after they
    // have run.
    settle();
    EXPECT_EQ(screen.uninstallSheet(), nullptr);
}

// An open sheet's plan counts what the quarantine holds as it changes, over the real
// executor and quarantine of a fixture home.
using UninstallSheetViews = testing::RemovalModelTest;

TEST_F(UninstallSheetViews, AnOpenSheetFollowsWhatTheQuarantineHolds) {
    writeFile("Downloads/a.bin", mebibyte);
    writeFile("Downloads/b.bin", mebibyte);
    openedModel();
    UninstallSheet sheet(model());
    sheet.show();
    finish();
    // Searches the plan anew at each call, since its lines change with the quarantine. A missing
    // line is returned as "(none)" so that its absence can be expected like any other text.
    const auto quarantineStep = [&] {
        for (const auto* step :
             sheet.planBox()->findChildren<design::TokenLabel*>(QStringLiteral("planStep"))) {
            if (step->text().contains(QStringLiteral(" in the quarantine "))) {
                return step->text().toStdString();
            }
        }
        return std::string("(none)");
    };
    // Checked before anything is moved, so the line seen later must come from the change and not
    // from the sheet's opening.
    ASSERT_EQ(quarantineStep(), "(none)");

    // The steps build on one another: the quarantine holds 2 items, then 1, then none. `front()`
    // is read when a step runs, so the second restore takes the item the first one left.
    const struct {
        const char* change;
        std::function<void()> make;
        std::string shows;
    } steps[] = {
        {"two items are moved to the quarantine",
         [&] {
             model().removals().removePaths({inHome("Downloads/a.bin"), inHome("Downloads/b.bin")},
                                            "Files");
         },
         "Put the 2 items in the quarantine back where they were."},
        {"one is put back",
         [&] { model().quarantine().restore({model().quarantine().quarantine().front().id}); },
         "Put the 1 item in the quarantine back where it was."},
        {"the other is put back",
         [&] { model().quarantine().restore({model().quarantine().quarantine().front().id}); },
         "(none)"},
    };
    for (const auto& step : steps) {
        step.make();
        // The removal or restore has to finish first; only then does the sheet have a new count
        // for settle() to bring to the screen.
        finish();
        settle();
        EXPECT_EQ(quarantineStep(), step.shows) << step.change;
    }
}

// The report of a run that could not put an item back: every line is drawn at the height its
// wrapped text needs, the sheet grows to hold them (scrolling only where the screen is too
// low), and the lines say why the item stayed, where it is kept and what was removed.
TEST_F(UninstallSheetViews, TheReportShowsEveryLineWhole) {
    openedModel();
    UninstallSheet sheet(model());
    // Taken from the model's own policy so that the paths below lie under the home the sheet
    // knows, which it must shorten to "~".
    const std::string home = model().removalPolicy().home();
    const std::string blocked = home + "/Downloads/Recordings/the quarterly planning meeting.mp4";
    Uninstaller::Report report;
    report.restored = 2;
    report.notRestored = {blocked};
    // Reasons are keyed by the full path listed in `notRestored`. The home folder also occurs
    // inside the reason itself and has to be shortened there too.
    report.whyNotRestored = {
        {blocked, "Could not open folder " + home + "/Downloads/Recordings: Not a directory"}};
    report.keptQuarantine = home + "/Kestrin Quarantine";
    report.removed = {home + "/.local/share/Kestrin", home + "/.config/Kestrin"};
    // Shown before it receives the report, so the sheet has to grow from a size it already has.
    sheet.show();
    sheet.showOutcome(report);
    // The lines made for the report are laid out once the posted layout requests have run.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    auto* lines = sheet.findChild<QWidget*>(QStringLiteral("report"));
    ASSERT_NE(lines, nullptr);
    std::vector<std::string> shown;
    // The heights of both boxes are checked, but only the report's lines are collected, so the
    // plan's steps do not mix with the expected text.
    for (auto* box : {sheet.planBox()->findChild<QWidget*>(QStringLiteral("plan")), lines}) {
        for (const auto* line :
             box->findChildren<design::TokenLabel*>(QStringLiteral("planStep"))) {
            EXPECT_GE(line->height(), line->heightForWidth(line->width()))
                << line->text().toStdString() << " is cut";
            // A label squeezed into a narrow column could be tall enough for its text and still be
            // hard to read, so the width is checked as well.
            EXPECT_GE(line->width(), 300) << line->text().toStdString();
            if (box == lines) {
                shown.push_back(line->text().toStdString());
            }
        }
    }
    QWidget* body = sheet.scrollArea()->widget();
    // The lines may each be whole while the body that holds them is too short, which would put the
    // last one out of reach of scrolling.
    EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the last line is reached";
    const std::vector<std::string> expected{
        "Put back 2 items from the quarantine.",
        "Could not put back ~/Downloads/Recordings/the quarterly planning meeting.mp4: Could not "
        "open folder ~/Downloads/Recordings: Not a directory.",
        "What could not be put back is kept in ~/Kestrin Quarantine.",
        "Removed ~/.local/share/Kestrin.",
        "Removed ~/.config/Kestrin.",
    };
    // Number and order count too: one line for the 2 restored items, one for the blocked file, one
    // for the kept folder and one for each of the two removed folders, five in all.
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(sheet.quitButton()->isVisible());
}

TEST_F(SettingsViews, TheSectionShowsTheScreen) {
    // Set before the section view is built, so this covers the screen it opens with, not a later
    // switch.
    model().setSection(AppSection::settings);
    SectionView section(model());
    EXPECT_NE(qobject_cast<SettingsView*>(section.screen()), nullptr);
}

} // namespace
} // namespace orvane
