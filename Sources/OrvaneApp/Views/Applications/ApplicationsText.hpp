#pragma once
// The texts of the Applications screen: the status sentence and tab labels of the frame, the
// row and detail texts of installed applications, the delete dialogs, and the words for the
// kinds of data an application keeps. Pure; the widgets only show what these give.

#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Inventory/AppDescription.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/OwnershipRelation.hpp"
#include "OrvaneStorage/Inventory/SignatureStatus.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// --- Display texts shared by the list, the detail pane and the left-behind tab ----------------

// The second line of an installed application's row: "Part of the system" for a system
// application; otherwise none without a description, the kind when it is not exactly
// "Application", else the shortened maker of the first "Maker: " fact (none without one).
std::optional<std::string> appSubtitle(const InstalledApp& app,
                                       const std::optional<AppDescription>& description);

// The signature word of an app's badge and "Signature" row: none for an app whose source
// vouches for it ("valid": a signed repository, a verified remote, a store's publisher),
// otherwise the status itself ("invalid", "unsigned", "unknown").
std::optional<std::string> signatureLine(SignatureStatus status);

// The maker's name out of a copyright notice: the copyright words and signs and the years
// removed, cut before "All rights" and before the first ". ", trimmed of blanks, commas, full
// stops and semicolons; none when that leaves nothing or more than 36 characters.
std::optional<std::string> shortMaker(std::string_view copyright);

// A readable name for software known only by its identifier: a team prefix of ten letters or
// digits (with at least four parts) and a leading "group" dropped, then the parts from the
// third on and the second in parentheses ("notes sync (maker)"); three parts whose last only
// names the kind of program ("desktop", "client", "app") give the second, capitalised
// ("Telegram"); fewer than three parts give the identifier unchanged.
std::string friendlyName(std::string_view bundleID);

// The name of a kind of data and its one-sentence explanation.
std::string relationName(OwnershipRelation relation);
std::string explainRelation(OwnershipRelation relation);

// --- The frame -----------------------------------------------------------------------------

// What the status sentence counts; none while the inventory is being read.
struct ApplicationsFigures {
    std::int64_t apps = 0;
    std::int64_t appBytes = 0;
    std::int64_t leftovers = 0;
    std::int64_t leftoverBytes = 0;

    friend bool operator==(const ApplicationsFigures&, const ApplicationsFigures&) = default;
};

std::string applicationsStatus(const std::optional<ApplicationsFigures>& figures);

// The count above the installed list: "1 app", "12 apps".
std::string installedCountLabel(int total);

// The view picker's segments: "Left behind" and "At login" with a count appended when one is
// given.
std::string leftBehindTabLabel(std::optional<std::int64_t> count);
std::string atLoginTabLabel(std::optional<std::int64_t> count);

// The delete dialog of an installed application: what Delete does depends on what installed
// it. A program of the user's own is moved with its entry; a flatpak is uninstalled by
// flatpak; a package or a snap only its manager removes, so the dialog says so and offers the
// command instead; an entry of unknown origin is moved alone.
std::string deleteAppTitle(const InstalledApp& app);
std::string deleteAppMessage(const InstalledApp& app, std::optional<std::int64_t> appBytes);
// The button that removes the application without its data, and the one with it.
std::string deleteAppOnlyLabel(const InstalledApp& app);
std::string deleteWithDataLabel(const InstalledApp& app, std::size_t dataItems);
// What Return chooses in the delete dialog: the least of its choices. A move to the quarantine
// can be put back, so that is the application alone; flatpak's uninstall cannot, so Cancel.
enum class DeleteAppDefault { appOnly, cancel };
DeleteAppDefault deleteAppDefault(const InstalledApp& app);
// The Delete button's help, and what a row says while its application is being removed.
std::string deleteHelpText(const InstalledApp& app);
std::string removingText(const InstalledApp& app, bool quitting);
// Whether nothing tells what installed the application of a desktop entry: Delete then only
// removes its menu entry, and its size is unknown.
bool isOfUnknownOrigin(const InstalledApp& app);
// The facts card's size line for such an application; none for any other.
std::optional<std::string> unknownAppSizeText(const InstalledApp& app);
// Whether Delete leaves the application to its package or snap manager.
bool removedByItsManager(const InstalledApp& app);
// The command that removes the application, for a person to copy; none when Delete moves it.
std::optional<std::string> appRemovalCommand(const InstalledApp& app);

// The alert after an application did not quit when its removal asked it to.
std::string wouldNotQuitTitle(const std::string& name);
std::string wouldNotQuitMessage(const std::string& name);

// --- The detail pane ----------------------------------------------------------------------

// A description fact as shown: "Maker: …" becomes "Made by " and the shortened maker (the
// notice itself when it shortens to nothing); any other fact stays as it is.
std::string factText(const std::string& fact);

// "1 program or helper", "3 programs and helpers".
std::string componentsTitle(std::size_t count);
// "Service", "Starts at login", "Plug-in", or "Helper" for any other kind.
std::string componentKindLabel(std::string_view kind);
// The label of one component of the application at `appPath`: a desktop entry's own program
// (the one its Exec line starts) is the "Program"; any other reads as its kind.
std::string componentLabel(const BundleComponent& component, std::string_view appPath);

// The names of the applications sharing an item: each identifier replaced by the name the
// graph finds for it (the identifier itself without one or without a graph), the first three
// joined with ", ", then " and N more" from four on.
std::string sharedNames(const std::vector<std::string>& bundleIDs, const OwnershipGraph* graph);

// The problem lines under an application's delete button: one "name: sentence" for each of
// `paths` (the application's own path first, then its data items, all absolute) that has an
// entry in `problems`; the application's own path is named by the application's name, any
// other by its last component.
std::vector<std::string> appProblemLines(const InstalledApp& app,
                                         const std::vector<std::string>& dataPaths,
                                         const std::map<std::string, std::string>& problems);

// --- The left-behind tab ------------------------------------------------------------------

std::string leftoverSummary(std::size_t count, std::int64_t totalBytes);
// "Nothing matches “query”." for a query that is not empty, "None found." otherwise.
std::string leftoverNothingText(const std::string& query);
std::string leftoverDialogTitle(const std::string& friendly);
std::string leftoverDialogMessage(OwnershipRelation relation, const std::string& path,
                                  std::optional<std::int64_t> bytes);
// What a leftover's removal is called in the outcome sentence.
std::string leftoverRemovalName(const std::string& friendly);
// "The AI: reason" when a model gave a reason that is not empty.
std::optional<std::string> modelReasonLine(const std::optional<std::string>& reason);
// "label: why".
std::string verdictLine(const std::string& label, const std::string& why);

// The colour a risk level's badge takes, as a tone the widget maps to its token.
enum class RiskTone { good, info, warn };
RiskTone riskBadgeTone(RiskLevel level);
// The verdict line is a warning from `medium` up.
bool verdictLineWarns(RiskLevel level);

namespace ApplicationsText {
inline constexpr const char* title = "Apps";
inline constexpr const char* reading = "Reading the installed apps…";
inline constexpr const char* readingCard = "Reading installed apps and where they come from…";
inline constexpr const char* installedTab = "Installed";
inline constexpr const char* searchApps = "Search apps";
inline constexpr const char* systemApps = "System apps";
inline constexpr const char* partOfSystem = "Part of the system";
inline constexpr const char* waitingToQuit = "Waiting for it to quit…";
inline constexpr const char* movingToQuarantine = "Moving to quarantine…";
inline constexpr const char* notRemovedBadge = "not removed";
inline constexpr const char* copyCommand = "Copy command";
inline constexpr const char* uninstallingBusy = "Uninstalling…";
inline constexpr const char* close = "Close";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* forceQuitAndDelete = "Force quit and delete";
inline constexpr const char* chooseApp = "Choose an app";
inline constexpr const char* chooseAppMessage =
    "Sizes come from the storage index, so folders that have not been scanned show “not "
    "scanned” instead of a number.";
inline constexpr const char* whatIsThis = "What is this?";
inline constexpr const char* canIDelete = "Can I delete it? ";
inline constexpr const char* version = "Version";
inline constexpr const char* notGiven = "Not given";
inline constexpr const char* location = "Location";
inline constexpr const char* signature = "Signature";
inline constexpr const char* appSize = "App size";
inline constexpr const char* unknownSize = "unknown (nothing tells what installed it)";
inline constexpr const char* dataElsewhere = "Its data elsewhere";
inline constexpr const char* together = "Together";
inline constexpr const char* deleteApp = "Delete app…";
inline constexpr const char* deleteSystemHelp = "Part of the system: cannot be removed";
inline constexpr const char* deleteHelp =
    "Moves the app to Kestrin's quarantine; you choose whether its data goes too";
inline constexpr const char* dataCardTitle = "Its data elsewhere on the computer";
inline constexpr const char* foundNothing =
    "Kestrin found nothing in the data folders that it can tie to this app.";
inline constexpr const char* onlyThisApps = "Only this app's";
inline constexpr const char* sharedWithOthers = "Shared with other apps";
inline constexpr const char* sharedBadge = "shared";
inline constexpr const char* notSureBadge = "not sure it is this app's";
inline constexpr const char* notScanned = "not scanned";
inline constexpr const char* alsoUsedBy = "Also used by ";
inline constexpr const char* howKestrinKnows = "How Kestrin knows";
inline constexpr const char* leftoversTitle = "Left behind by apps that are no longer installed";
inline constexpr const char* searchLeftovers = "Search leftovers";
inline constexpr const char* moveToQuarantine = "Move to quarantine";
inline constexpr const char* showInFileManager = "Show in the file manager";
inline constexpr const char* deleteEllipsis = "Delete…";
inline constexpr int installedPageSize = 100;
inline constexpr int leftoverPageSize = 100;
} // namespace ApplicationsText

} // namespace orvane
