#pragma once
// The Home screen, the first the window shows: notices about the application itself, the disk
// summary, the scan's progress while one runs, and beside each other the "Needs attention" and
// "Recently" cards and the card of live vitals. View state lives only as long as the screen:
// whether every alert is listed, and the recent changes read from the action log, which are
// read again when a storage action ends, the quarantine changes or a new minute begins.

#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Views/Home/DiskHeroText.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace orvane {

class AppModel;
class RefreshScheduler;
class RightNowCard;

namespace design {
class Card;
class PointerGate;
class LinkButton;
class TokenLabel;
} // namespace design

class HomeView : public design::Page {
    Q_OBJECT

public:
    explicit HomeView(AppModel& model, QWidget* parent = nullptr);

    bool showAllAlerts() const { return showAllAlerts_; }
    // How many times the action log has been read.
    int changeLoads() const { return changeLoads_; }
    const std::vector<AuditEntry>& changes() const { return changes_; }

    design::Card* attentionCard() const { return attention_; }
    design::Card* recentlyCard() const { return recently_; }
    RightNowCard* rightNowCard() const { return rightNow_; }

private:
    void refresh();
    void loadChangesIfDue();
    void showNotices();
    void showHero();
    void showProgress();
    void showAlerts();
    void showChanges();

    // What each part was last built from: a part is built again only when its inputs differ,
    // so a new sample repaints what it changed and nothing else.
    struct NoticeInputs {
        std::optional<std::string> startupError;
        std::int64_t recoveredPolicies = 0;
        bool trayMissing = false;
        std::optional<LastAction> lastAction;
        // How many notices they make.
        int count() const {
            return (startupError ? 1 : 0) + (recoveredPolicies >= 1 ? 1 : 0) +
                   (trayMissing ? 1 : 0) + (lastAction ? 1 : 0);
        }
        friend bool operator==(const NoticeInputs&, const NoticeInputs&) = default;
    };
    // Everything the hero draws: the index and the Clean up list change often (a rescan after a
    // change, a new list) without changing any of it.
    struct HeroInputs {
        std::optional<DiskHeroLook> look;
        app::CleanupTotals totals;
        HeroStorage storage;
        std::optional<std::string> lastScan;
        friend bool operator==(const HeroInputs&, const HeroInputs&) = default;
    };
    struct ProgressInputs {
        bool scanning = false;
        ScanProgress progress;
        friend bool operator==(const ProgressInputs&, const ProgressInputs&) = default;
    };
    struct AlertInputs {
        std::vector<SystemAlert> alerts;
        bool showAll = false;
        friend bool operator==(const AlertInputs&, const AlertInputs&) = default;
    };

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::PointerGate* noticeGate_;
    std::optional<NoticeInputs> shownNotices_;
    std::optional<HeroInputs> shownHero_;
    std::optional<ProgressInputs> shownProgress_;
    std::optional<AlertInputs> shownAlerts_;
    bool showAllAlerts_ = false;
    std::vector<AuditEntry> changes_;
    std::optional<std::string> changesKey_;
    int changeLoads_ = 0;

    QWidget* notices_;
    QWidget* hero_;
    QWidget* progress_;
    design::Card* attention_;
    design::TokenLabel* alertCount_;
    QWidget* alerts_;
    design::Card* recently_;
    QWidget* lines_;
    RightNowCard* rightNow_;
};

} // namespace orvane
