#pragma once
// The Settings screen's texts and rules: the cards' fixed texts, the value texts of sliders
// and pickers (with the entry a stored value outside the options adds), the menu-bar metric
// chips, the cloud card's lines, the status rows, the version and overhead lines of About.
// Values read from the settings are shown through one saturating helper: a number that is not
// finite or not positive shows its default, and a huge one never overflows a whole number.

#include "OrvaneCore/Records/CloudLimitPeriod.hpp"
#include "OrvaneCore/Records/CloudProvider.hpp"
#include "OrvaneCore/Records/PerformanceProfileID.hpp"
#include "OrvaneCore/Records/SupportLevel.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::SettingsText {

inline constexpr const char* title = "Settings";
inline constexpr const char* subtitle =
    "Everything is stored on this computer. No account, no telemetry.";

// --- Values read from the settings ---
// `value` when it is finite and above 0, else `fallback`.
double shownOrDefault(double value, double fallback);
// The whole part of `value`, saturated to the 64-bit range; 0 for NaN.
std::int64_t wholeNumber(double value);
// The whole number of the shown value followed directly by the unit ("15s", "10 min").
std::string sliderValue(double value, double fallback, std::string_view unit);

// --- Appearance ---
inline constexpr const char* appearanceTitle = "Appearance";
inline constexpr const char* appearanceLabel = "Colours";
// The picker's segments, in the order of `allAppearanceChoices`.
inline constexpr std::array<const char*, 3> appearanceChoices{"System", "Light", "Dark"};
inline constexpr const char* appearanceHint =
    "System follows the desktop's light or dark style, and changes with it.";

// --- Sampling ---
inline constexpr const char* samplingTitle = "Sampling";
inline constexpr const char* foreground = "Refresh while the window is open";
inline constexpr const char* background = "Refresh in the background";
inline constexpr const char* processes = "Process list refresh";
inline constexpr const char* menuBar = "Show Kestrin in the system tray";
inline constexpr const char* menuBarShows = "The tray item shows";
inline constexpr const char* trayMissingHint =
    "This desktop has no system tray, so there is no item to show, and closing the window quits "
    "Kestrin.";
// The setting keeps its stored name; the kernel's sensor files it switches are documented.
inline constexpr const char* sensorsSwitch = "Read temperature, fan and power sensors";
inline constexpr const char* sensorsHint =
    "Read-only values from the kernel's hwmon, thermal-zone and industrial-I/O sensor files and "
    "its power meters. Turning this off stops reading them; Kestrin then tells only whether the "
    "system is slowing the computer down.";

struct Metric {
    const char* id;
    const char* title;
};
inline constexpr std::array<Metric, 6> menuBarMetrics{{{"cpu", "CPU"},
                                                       {"memory", "Memory"},
                                                       {"temperature", "Temp"},
                                                       {"power", "Power"},
                                                       {"network", "Network"},
                                                       {"battery", "Battery"}}};
bool metricOn(const std::vector<std::string>& chosen, std::string_view id);
// On: appended unless present; off: every occurrence removed, the rest in order.
std::vector<std::string> withMetric(std::vector<std::string> chosen, std::string_view id, bool on);

// --- Retention ---
inline constexpr const char* retentionTitle = "How long measurements are kept";
inline constexpr const char* retentionHint =
    "Older data is folded into coarser averages (with min and max), then dropped.";
struct Option {
    double value;
    const char* label;
};
struct RetentionRow {
    const char* label;
    std::array<Option, 3> options;
    double fallback;
};
inline constexpr std::array<RetentionRow, 4> retentionRows{{
    {"Raw samples", {{{3600, "1 hour"}, {21600, "6 hours"}, {86400, "1 day"}}}, 21600},
    {"Per-minute averages", {{{86400, "1 day"}, {604800, "7 days"}, {2592000, "30 days"}}}, 604800},
    {"Hourly averages",
     {{{2592000, "30 days"}, {7776000, "90 days"}, {31536000, "1 year"}}},
     7776000},
    {"Daily averages",
     {{{31536000, "1 year"}, {63072000, "2 years"}, {157680000, "5 years"}}},
     63072000},
}};
struct Entry {
    double value;
    std::string label;

    friend bool operator==(const Entry&, const Entry&) = default;
};
// The options, then one entry for a shown value that is none of them (its duration).
std::vector<Entry> retentionEntries(const RetentionRow& row, double stored);

// --- Notifications, cleanup, process policies ---
inline constexpr const char* notificationsTitle = "Notifications";
inline constexpr const char* enableNotifications = "Enable notifications";
inline constexpr const char* thermal = "Sustained thermal pressure";
inline constexpr const char* memory = "Memory pressure changes";
inline constexpr const char* lowDisk = "Low disk space below";
inline constexpr const char* runaway = "Runaway CPU after";
inline constexpr const char* cleanupTitle = "Cleanup";
inline constexpr const char* quarantine = "Move items to quarantine instead of deleting";
std::string keepDays(std::int64_t days);
inline constexpr const char* scanLabel = "Scan this computer by itself";
inline constexpr std::array<Option, 4> scanOptions{
    {{0, "Never"}, {1, "Every day"}, {7, "Every week"}, {30, "Every month"}}};
inline constexpr const char* junkLabel = "Notify me when junk has gathered";
inline constexpr std::array<Option, 4> junkOptions{
    {{0, "Never"}, {1, "1 GB"}, {5, "5 GB"}, {20, "20 GB"}}};
// The option equal to `value`, or none: these pickers add no entry of their own.
std::optional<std::size_t> optionIndex(std::span<const Option> options, double value);
inline constexpr const char* scanHint =
    "The scan only reads, and runs while Kestrin is open, the computer is on power (or above 50 % "
    "battery) and not hot. The notification comes at most once a day.";
inline constexpr const char* quarantineHint =
    "Quarantine keeps the bytes on the same volume, so free space only grows when the quarantine "
    "is emptied. Expired items are listed for you to purge; Kestrin never empties the quarantine "
    "by itself.";
inline constexpr const char* policiesTitle = "Process policies";
inline constexpr const char* activeProfile = "Active profile";
std::string profileLabel(PerformanceProfileID profile);
inline constexpr const char* throttling = "Enable experimental CPU throttling";
inline constexpr const char* throttlingHint =
    "Kestrin limits by pausing and resuming the program: throttling here pauses and resumes a "
    "process in a duty cycle, which is approximate and can make some apps misbehave. It is only "
    "offered for "
    "your own non-critical processes and is reverted when Kestrin quits or crashes.";

// --- AI, local model, cloud model ---
inline constexpr const char* aiTitle = "AI";
inline constexpr const char* aiNote =
    "Rules work offline and are cautious: they only suggest well-known junk. The local model runs "
    "on this computer and nothing leaves it. The cloud uses your own provider and key, without "
    "asking before each request. A choice that is not set up yet cannot be picked.";
inline constexpr const char* localModelTitle = "Local model";
inline constexpr const char* cloudTitle = "Cloud model";
inline constexpr const char* provider = "Provider";
inline constexpr const char* endpoint = "Endpoint";
inline constexpr const char* endpointPlaceholder = "https://llm.example.com/v1";
inline constexpr const char* model = "Model";
inline constexpr const char* apiKey = "API key";
inline constexpr const char* save = "Save";
inline constexpr const char* remove = "Remove";
inline constexpr const char* tokenLimit = "Token limit";
inline constexpr const char* perDay = "per day";
inline constexpr const char* perMonth = "per month";
inline constexpr const char* cloudNotice =
    "Cleanup decisions send each item's path (home folder shown as ~), size, dates, kind and "
    "owning app, in batches. File contents, passwords, keys, the serial number and the computer "
    "name are never sent. The key is stored in the keyring, one per provider; Kestrin ships "
    "none, and the provider's own terms and prices apply.";
// The provider the card works with: the stored one, or custom for a text naming none.
CloudProvider currentProvider(std::string_view stored);
std::string modelPlaceholder(CloudProvider provider);
std::string cloudHint(CloudProvider provider);
std::string keyPlaceholder(bool keyStored);
inline constexpr std::array<std::int64_t, 6> tokenLimits{0,         100'000,   500'000,
                                                         1'000'000, 5'000'000, 20'000'000};
// The picker's rows: the six known limits, and the stored one last when it is none of them.
std::vector<std::pair<std::int64_t, std::string>> tokenLimitRows(std::int64_t stored);
std::string cloudUsageLine(std::int64_t used, std::int64_t limit, CloudLimitPeriod period);

// --- Folder access, system helper, data ---
inline constexpr const char* folderAccessTitle = "Folder access";
// The system has no grant to ask for: the scans read every folder the user may read, and the
// Disk screen names those permissions keep closed. So the card says so, with no switch.
inline constexpr const char* folderAccessStatus = "Every folder your account may read is scanned";
inline constexpr const char* folderAccessNote =
    "Folders of other users and folders only root may read stay closed, and their sizes are "
    "left out. The Disk screen names them and says why.";
inline constexpr const char* helperTitle = "System helper";
std::string helperStatus(bool installed);
inline constexpr const char* helperBusy = "Waiting for your administrator password…";
inline constexpr const char* reinstall = "Reinstall…";
inline constexpr const char* removeHelper = "Remove…";
inline constexpr const char* install = "Install…";
inline constexpr const char* helperNote =
    "A small system service that measures and cleans the System Data areas of every account "
    "(caches, logs, temporary files outside your home folder) without asking for your password "
    "each time. It can only move items of a fixed list of those areas into a quarantine. "
    "Installing or removing it asks for your administrator password once.";
inline constexpr const char* dataTitle = "Data";
inline constexpr const char* exportDiagnostics = "Export diagnostics…";
inline constexpr const char* revealData = "Reveal data folder";
inline constexpr const char* deleteAll = "Delete all local data…";
inline constexpr const char* dataNote =
    "The diagnostic export contains capability and metric summaries with user names and file "
    "names redacted. It is written to a file you choose; Kestrin does not send it anywhere.";
inline constexpr const char* deleteTitle = "Delete all Kestrin data on this computer?";
inline constexpr const char* deleteMessage =
    "This removes metric history, the storage index, alerts, the audit log, settings, the "
    "downloaded model and the cloud key. Items in the quarantine are not deleted: put them back "
    "or empty the quarantine first. Active process policies are reverted.";
inline constexpr const char* deleteConfirm = "Delete history, scan index, audit log and settings";
inline constexpr const char* cancel = "Cancel";

// --- Updates and About ---
inline constexpr const char* updatesTitle = "Updates";
inline constexpr const char* noUpdateController =
    "Updates come with this system's packages: this build has no update feed of its own.";
inline constexpr const char* aboutTitle = "About";
// "1.4 (212)", "2.0", or "dev" without a version.
std::string appVersion(const std::optional<std::string>& shortVersion,
                       const std::optional<std::string>& build);
inline constexpr const char* thirdPartyNotices = "Third-party notices";

// One library of the notices file that ships with the build: its "## <name> — <licence>"
// heading.
struct NoticeLibrary {
    std::string name;
    std::string licence;
    friend bool operator==(const NoticeLibrary&, const NoticeLibrary&) = default;
};
// The libraries the notices text names, in its order; a heading without " — " names a
// library of no stated licence.
std::vector<NoticeLibrary> noticeLibraries(std::string_view notices);
// "Built with Qt 6 (LGPL-3.0-only), SQLite (Public domain) and …"; empty for none.
std::string builtWithLine(const std::vector<NoticeLibrary>& libraries);
inline constexpr const char* uninstall = "Uninstall Kestrin…";
inline constexpr const char* uninstallNote =
    "Uninstalling removes everything Kestrin put on this computer: its background services "
    "(normal charging comes back), its data and models, its keyring entries and the app itself. "
    "You choose what happens to the items in quarantine.";
inline constexpr const char* usesNowKey = "Uses now";
inline constexpr const char* measuringKey = "Measuring takes";
std::string usesNow(double cpuPercent, std::uint64_t residentBytes);
std::string measuringTakes(double milliseconds);
inline constexpr const char* capabilitiesTitle = "What Kestrin can measure on this computer";
// A support level in About's grid: only a missing permission is drawn in the warning colour.
struct AboutLevelLook {
    const char* symbol;
    bool good;
    bool warn;
};
AboutLevelLook aboutLevelLook(SupportLevel level);

} // namespace orvane::SettingsText
