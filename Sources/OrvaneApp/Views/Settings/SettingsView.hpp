#pragma once
// The Settings screen: every user setting in cards over the model's one settings record. Each
// control writes straight into the record and the screen hands each user change to
// `settingsChanged` exactly once (a change that arrives while one is being applied, such as
// the sanitised record written back, is not handed over again). The controls show the record
// afresh after every change; a stored value that is not finite or not positive shows its
// default. Cards: Sampling, retention, Notifications, Cleanup, Process policies, AI, Local
// model, Cloud model, Folder access, System helper, Data, Updates and About; the delete-all
// confirmation and the uninstall sheet hang off the page.

#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QSettings;
class QSpinBox;
class QVBoxLayout;

namespace orvane {

class AppModel;
class AppUpdater;
class RefreshScheduler;
class RetentionPicker;
class SegmentedPicker;
class SliderRow;
class UninstallSheet;

namespace design {
class Card;
class StyledButton;
class SymbolView;
class TokenLabel;
} // namespace design

class SettingsView : public QWidget {
    Q_OBJECT

public:
    using Reveal = RevealWith;
    using ChooseFile = std::function<std::optional<std::string>()>;

    // `updater` may be null: the Updates card then shows that there is no update controller.
    explicit SettingsView(AppModel& model, const AppUpdater* updater = nullptr,
                          QWidget* parent = nullptr);

    // How the data folder is shown and where an export goes; the file manager and a save
    // panel unless replaced (tests). A folder that cannot be shown is said under its button.
    void setReveal(Reveal reveal) { reveal_ = std::move(reveal); }
    void setChooseExportFile(ChooseFile choose) { chooseExportFile_ = std::move(choose); }
    // The file that keeps the appearance choice; the application's own settings unless
    // replaced (tests).
    void setAppearanceFile(QString file) { appearanceFile_ = std::move(file); }

    // How many user changes were handed to the model.
    int changesApplied() const { return changesApplied_; }
    design::Card* card(const QString& title) const;
    // The delete-all confirmation while it is open.
    QMessageBox* deleteConfirmation() const;
    UninstallSheet* uninstallSheet() const;
    const std::optional<QString>& exportMessage() const { return exportMessage_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One user change: written into the record and handed over once.
    void edit(const std::function<void(AppSettings&)>& change);
    void refresh();

    design::Card* addCard(const char* title);
    QCheckBox* toggle(const char* label, bool AppSettings::*field);

    void buildAppearance();
    std::unique_ptr<QSettings> appearanceSettings() const;
    void buildSampling();
    void buildRetention();
    void buildNotifications();
    void buildCleanup();
    void buildPolicies();
    void buildAI();
    void buildCloud();
    void buildFolderAccess();
    void buildSystemHelper();
    void buildData();
    void buildUpdates();
    void buildAbout();
    void refreshCloud();
    void refreshSystem();
    void refreshAbout();
    void confirmDeleteAll();
    void installHelper();
    void removeHelper();
    void openUninstall();

    AppModel& model_;
    const AppUpdater* updater_;
    RefreshScheduler* refresh_;
    QVBoxLayout* cards_ = nullptr;
    bool applying_ = false;
    int changesApplied_ = 0;
    Reveal reveal_;
    ChooseFile chooseExportFile_;
    QString appearanceFile_;

    // Controls refreshed from the record, with the field each shows.
    std::vector<std::pair<QCheckBox*, bool AppSettings::*>> toggles_;
    SegmentedPicker* appearance_ = nullptr;
    SliderRow* foreground_ = nullptr;
    SliderRow* background_ = nullptr;
    SliderRow* processes_ = nullptr;
    SliderRow* lowDisk_ = nullptr;
    SliderRow* runaway_ = nullptr;
    QWidget* metricChips_ = nullptr;
    design::TokenLabel* trayMissing_ = nullptr;
    std::vector<QAbstractButton*> chips_;
    std::vector<RetentionPicker*> retention_;
    QWidget* notificationGroup_ = nullptr;
    QSpinBox* keepDays_ = nullptr;
    design::TokenLabel* keepDaysLabel_ = nullptr;
    QComboBox* scanEvery_ = nullptr;
    QComboBox* junk_ = nullptr;
    QComboBox* profile_ = nullptr;

    QComboBox* provider_ = nullptr;
    QWidget* endpointRow_ = nullptr;
    QLineEdit* endpoint_ = nullptr;
    QLineEdit* cloudModel_ = nullptr;
    design::TokenLabel* cloudHint_ = nullptr;
    QLineEdit* cloudKey_ = nullptr;
    QAbstractButton* saveKey_ = nullptr;
    QAbstractButton* removeKey_ = nullptr;
    QComboBox* tokenLimit_ = nullptr;
    SegmentedPicker* period_ = nullptr;
    design::TokenLabel* usageLine_ = nullptr;

    QWidget* helperRow_ = nullptr;
    QWidget* helperActions_ = nullptr;
    design::TokenLabel* exportNote_ = nullptr;
    design::TokenLabel* revealNote_ = nullptr;
    std::optional<QString> exportMessage_;

    design::TokenLabel* usesNow_ = nullptr;
    design::TokenLabel* measuring_ = nullptr;

    QPointer<QDialog> confirmDeleteAll_;
    QPointer<QDialog> uninstall_;
};

} // namespace orvane
