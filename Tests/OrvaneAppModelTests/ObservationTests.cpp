/*
 * Checks when the model and its areas tell their followers that a field was written. One table
 * gives each Qt property a notification policy and a sample value; the main test walks the
 * properties of every area through the meta-object, writes each one three times and compares the
 * number of signals with the policy. The names met on the way are gathered in one set, which at
 * the end must be as large as the table. The smaller tests cover what the walk does not reach:
 * changes made in place, signals passed on to the storage side, the equality of lists and
 * optionals, and the starting values.
 */
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Charge/ChargeStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/StorageNotifications.hpp"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QVariant>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace orvane {
namespace {

// With compareEqual, writing a value equal to the stored one is silent; with alwaysNotify, each
// write sends the signal, whatever the value. Over the three writes of checkObservedFields the
// first gives the counts 0, 1, 0 and the second 1, 1, 1.
enum class Policy { compareEqual, alwaysNotify };

// The sample matters most for compareEqual: were it equal to the stored value, the write that
// should notify would count 0 signals and the row would fail. An alwaysNotify row gets its signal
// either way.
struct FieldCase {
    Policy policy;
    // A value that differs from the field's initial one.
    QVariant different;
};

// Alerts of different kinds differ in id and kind, while the title is the same for all. The kind
// “disk-low”, for example, gets the id “disk-low-id”.
SystemAlert alert(std::string kind, double createdAt) {
    SystemAlert made;
    // The id is built before kind is moved from; after the move the string's content could no
    // longer be relied on.
    made.id = kind + "-id";
    made.kind = std::move(kind);
    made.title = "Title";
    made.createdAt = Date(createdAt);
    return made;
}

// Every observed field of the model with its notification policy.
std::map<std::string, FieldCase> observedFields() {
    using P = Policy;
    // Each sample below starts from a default value and changes a member or two, which is enough
    // to make it unequal to a field that still holds its default. If a default ever became the
    // value chosen here, such as 3 for scanEveryDays, that row would stop testing a real change
    // and fail.
    AppSettings settings;
    settings.scanEveryDays = 3;
    SystemSnapshot snapshot;
    snapshot.cpu.totalPercent = 42;
    // One series serves all seven live rows. They notify on every write, so it need not differ
    // between them.
    LiveSeries series;
    series.append(1);
    ActivePolicy policy;
    policy.pid = 7;
    CPULimitRule rule;
    rule.key = "app";
    ProtectionContext protection;
    protection.frontmostPID = 7;
    StartupItem startupItem;
    startupItem.plistPath = "/etc/xdg/autostart/x.desktop";
    // Used for both the quarantine and the expired rows; QVariant::fromValue stores a copy, so the
    // rows do not share state.
    QuarantinedItem quarantined;
    quarantined.id = 7;
    UnjournalledItem found;
    found.batchID = "batch";
    // Stands in three rows: as a crumb, as a root, and wrapped in a BrowseRow for the rows field.
    IndexedItem folder;
    folder.id = 2;
    folder.path = "/home/u/Projects";
    ScanProgress progress;
    progress.itemsScanned = 10;
    return {
        {"settings", {P::compareEqual, QVariant::fromValue(settings)}},
        {"section", {P::compareEqual, QVariant::fromValue(AppSection::disk)}},
        {"snapshot", {P::compareEqual, QVariant::fromValue(snapshot)}},
        {"capabilities",
         {P::compareEqual,
          QVariant::fromValue(std::optional<CapabilityReport>(CapabilityReport{}))}},
        {"activeAlerts",
         {P::compareEqual, QVariant::fromValue(std::vector<SystemAlert>{alert("disk-low", 1)})}},
        {"tabRequest",
         {P::alwaysNotify,
          QVariant::fromValue(std::optional<TabRequest>(TabRequest{AppSection::activity, 2}))}},
        {"lastActionMessage",
         {P::compareEqual, QVariant::fromValue(std::optional<std::string>("Done."))}},
        {"lastActions", {P::compareEqual, QVariant::fromValue([] {
                             // The lambda is called on the spot, because the sample is filled by a
                             // call to tell and the row needs a finished value. One told action is
                             // enough to differ from an empty LastActions.
                             LastActions actions;
                             actions.tell(ActionArea::apps, {"Moved.", {}});
                             return actions;
                         }())}},
        {"working", {P::compareEqual, QVariant::fromValue(true)}},
        {"activity", {P::compareEqual, QVariant::fromValue(std::optional<std::string>("Moving"))}},
        {"cpuLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"memLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"rxLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"txLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"powerLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"gpuLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"tempLive", {P::alwaysNotify, QVariant::fromValue(series)}},
        {"activePolicies",
         {P::compareEqual, QVariant::fromValue(std::vector<ActivePolicy>{policy})}},
        {"cpuLimits", {P::compareEqual, QVariant::fromValue(std::vector<CPULimitRule>{rule})}},
        {"cpuLimitStore", {P::alwaysNotify, QVariant::fromValue(std::shared_ptr<CPULimitStore>())}},
        {"cpuLimitShares", {P::compareEqual, QVariant::fromValue(CPULimitShares{{"app", 0.5}})}},
        {"cpuLimitRefusals",
         {P::compareEqual,
          QVariant::fromValue(CPULimitRefusals{{"app", "app (pid 7): protected"}})}},
        {"cpuLimitsLoadedAt", {P::compareEqual, QVariant::fromValue(Date(5))}},
        {"lastHousekeeping", {P::compareEqual, QVariant::fromValue(Date(5))}},
        {"junkNotifiedAt", {P::compareEqual, QVariant::fromValue(Date(5))}},
        {"recoveredPolicies", {P::compareEqual, QVariant::fromValue(std::int64_t{2})}},
        {"protection", {P::compareEqual, QVariant::fromValue(protection)}},
        {"startupItems",
         {P::compareEqual, QVariant::fromValue(std::vector<StartupItem>{startupItem})}},
        {"powerSummary",
         {P::compareEqual, QVariant::fromValue(std::optional<PowerSummary>(PowerSummary{}))}},
        {"powerEvents",
         {P::compareEqual,
          QVariant::fromValue(std::optional<std::vector<PowerEvent>>(std::vector<PowerEvent>{}))}},
        {"powerEventsLoading", {P::compareEqual, QVariant::fromValue(true)}},
        {"storageHealth",
         {P::compareEqual,
          QVariant::fromValue(std::optional<StorageHealthReport>(StorageHealthReport{}))}},
        {"chargeLimitStatus",
         {P::compareEqual,
          QVariant::fromValue(std::optional<ChargeLimitStatus>(ChargeLimitStatus{}))}},
        {"diagnosis",
         {P::compareEqual, QVariant::fromValue(std::optional<Diagnosis>(Diagnosis{}))}},
        {"chargeState",
         {P::compareEqual,
          QVariant::fromValue(ChargeControlState{ChargeControlState::Unsupported{"No."}})}},
        {"chargeConfig", {P::compareEqual, QVariant::fromValue(ChargeConfig(80, false, {}))}},
        {"chargeApplying", {P::compareEqual, QVariant::fromValue(std::optional<std::int64_t>(80))}},
        {"chargeRestoreFailed", {P::compareEqual, QVariant::fromValue(true)}},
        {"uninstalling", {P::compareEqual, QVariant::fromValue(true)}},
        {"chargeBusy", {P::compareEqual, QVariant::fromValue(true)}},
        {"chargeStarting", {P::compareEqual, QVariant::fromValue(true)}},
        {"fullDiskAccessGranted", {P::compareEqual, QVariant::fromValue(true)}},
        {"fullDiskAccessPrompt", {P::compareEqual, QVariant::fromValue(true)}},
        {"cloudKeyStored", {P::compareEqual, QVariant::fromValue(true)}},
        {"cloudTokensUsed", {P::compareEqual, QVariant::fromValue(std::int64_t{10})}},
        {"onboardingSuppressed", {P::compareEqual, QVariant::fromValue(true)}},
        {"onboardingForced", {P::compareEqual, QVariant::fromValue(true)}},
        {"archiveJob", {P::alwaysNotify, QVariant::fromValue(ArchiveState{})}},
        {"compressionJob", {P::alwaysNotify, QVariant::fromValue(CompressState{})}},
        {"state", {P::alwaysNotify, QVariant::fromValue(AssistantState{})}},
        {"tasks", {P::compareEqual, QVariant::fromValue(std::vector<TaskHandle>{TaskHandle()})}},
        {"windowIsVisible", {P::compareEqual, QVariant::fromValue(true)}},
        {"trayMissing", {P::compareEqual, QVariant::fromValue(true)}},
        {"graph",
         {P::compareEqual, QVariant::fromValue(std::shared_ptr<const OwnershipGraph>(
                               std::make_shared<const OwnershipGraph>()))}},
        {"graphLoading", {P::compareEqual, QVariant::fromValue(true)}},
        {"graphReloadQueued", {P::compareEqual, QVariant::fromValue(true)}},
        {"pathSizes", {P::compareEqual, QVariant::fromValue(PathSizes{{"/opt/app", 10}})}},
        {"leftoverAges", {P::compareEqual, QVariant::fromValue(LeftoverAges{{"/opt/app", 3}})}},
        {"appLastUsed",
         {P::compareEqual, QVariant::fromValue(LastUsedDates{{"/opt/app", Date(5)}})}},
        {"appWouldNotQuit",
         {P::compareEqual,
          QVariant::fromValue(std::optional<AppWouldNotQuit>(AppWouldNotQuit{{}, {"/data"}}))}},
        {"quittingApps", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"/opt/app"})}},
        {"quarantineUnreadFolder",
         {P::compareEqual, QVariant::fromValue(std::optional<std::string>("/data/Quarantine"))}},
        {"quarantine",
         {P::compareEqual, QVariant::fromValue(std::vector<QuarantinedItem>{quarantined})}},
        {"quarantineBytes", {P::compareEqual, QVariant::fromValue(std::int64_t{4096})}},
        {"foundInQuarantine",
         {P::compareEqual, QVariant::fromValue(std::vector<UnjournalledItem>{found})}},
        {"expired",
         {P::compareEqual, QVariant::fromValue(std::vector<QuarantinedItem>{quarantined})}},
        {"recovery",
         {P::compareEqual, QVariant::fromValue(std::optional<RecoveryReport>(RecoveryReport{}))}},
        {"restoring", {P::compareEqual, QVariant::fromValue(std::set<std::int64_t>{7})}},
        {"purging", {P::compareEqual, QVariant::fromValue(std::set<std::int64_t>{7})}},
        {"purgeProgress",
         {P::compareEqual, QVariant::fromValue(std::optional<PurgeProgress>(
                               PurgeProgress::starting(1, 10, Date(5))))}},
        {"systemQuarantine",
         {P::compareEqual, QVariant::fromValue(std::vector<SystemData::QuarantinedEntry>{
                               SystemData::QuarantinedEntry{}})}},
        {"systemQuarantineBusy",
         {P::compareEqual, QVariant::fromValue(std::optional<std::string>("*"))}},
        {"helperBusy", {P::compareEqual, QVariant::fromValue(true)}},
        {"sysHelperInstalled", {P::compareEqual, QVariant::fromValue(true)}},
        {"overview",
         {P::compareEqual, QVariant::fromValue(std::optional<StorageOverview>(StorageOverview{}))}},
        {"systemData",
         {P::compareEqual,
          QVariant::fromValue(std::optional<SystemDataExplanation>(SystemDataExplanation{}))}},
        {"unreadableFolders",
         {P::compareEqual, QVariant::fromValue(std::vector<UnreadableFolder>{
                               {"/var/lib/private", UnreadableReason::onlyRoot}})}},
        {"loading", {P::compareEqual, QVariant::fromValue(true)}},
        {"scanning", {P::compareEqual, QVariant::fromValue(true)}},
        {"retryingUnreadable", {P::compareEqual, QVariant::fromValue(true)}},
        {"scanKind", {P::compareEqual, QVariant::fromValue(ScanKind::developer)}},
        {"progress", {P::compareEqual, QVariant::fromValue(progress)}},
        {"lastSummary",
         {P::compareEqual, QVariant::fromValue(std::optional<ScanSummary>(ScanSummary{}))}},
        {"scanTask",
         {P::compareEqual, QVariant::fromValue(std::optional<TaskHandle>(TaskHandle()))}},
        {"scanMessage",
         {P::compareEqual, QVariant::fromValue(std::optional<std::string>("Scanned."))}},
        {"crumbs", {P::compareEqual, QVariant::fromValue(std::vector<IndexedItem>{folder})}},
        {"rows",
         {P::compareEqual, QVariant::fromValue(std::vector<BrowseRow>{BrowseRow{folder, {}}})}},
        {"roots", {P::compareEqual, QVariant::fromValue(std::vector<IndexedItem>{folder})}},
        {"searchResults",
         {P::compareEqual,
          QVariant::fromValue(std::optional<std::vector<BrowseRow>>(std::vector<BrowseRow>{}))}},
        {"systemItems",
         {P::compareEqual, QVariant::fromValue(std::vector<SystemData::Item>{SystemData::Item{}})}},
        {"systemScannedAsAdmin", {P::compareEqual, QVariant::fromValue(true)}},
        {"systemScanRunning", {P::compareEqual, QVariant::fromValue(true)}},
        {"proposals",
         {P::alwaysNotify, QVariant::fromValue(std::vector<CleanupProposal>{CleanupProposal{}})}},
        {"proposalsLoading", {P::compareEqual, QVariant::fromValue(true)}},
        {"proposalsRefreshQueued", {P::compareEqual, QVariant::fromValue(true)}},
        {"proposalsBuiltAt", {P::compareEqual, QVariant::fromValue(Date(5))}},
        {"proposalsRefreshScheduled", {P::compareEqual, QVariant::fromValue(true)}},
        {"protectedFoldersLoading", {P::compareEqual, QVariant::fromValue(true)}},
        {"forceNextProposalRefresh", {P::compareEqual, QVariant::fromValue(true)}},
        {"cleanupTab", {P::compareEqual, QVariant::fromValue(2)}},
        {"modelCandidates", {P::alwaysNotify, QVariant::fromValue(std::vector<ModelCandidate>{})}},
        {"decidingModel",
         {P::compareEqual, QVariant::fromValue(std::optional<std::string>("kestrin-1"))}},
        {"modelJudged", {P::compareEqual, QVariant::fromValue(std::int64_t{3})}},
        {"modelToJudge", {P::compareEqual, QVariant::fromValue(std::int64_t{3})}},
        {"modelTask",
         {P::alwaysNotify, QVariant::fromValue(std::optional<TaskHandle>(TaskHandle()))}},
        {"modelNotice",
         {P::compareEqual, QVariant::fromValue(std::optional<std::string>("The rules decide."))}},
        {"preTicked", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"selected", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"individuallyConfirmed",
         {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"unblocked", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"stopRequested", {P::compareEqual, QVariant::fromValue(std::set<std::int32_t>{42})}},
        {"blockerCheck", {P::compareEqual, QVariant::fromValue(std::int64_t{1})}},
        {"runningNative",
         {P::compareEqual,
          QVariant::fromValue(std::optional<NativeCommandID>(NativeCommandID::brewCleanup))}},
        {"toolReclaim",
         {P::compareEqual,
          QVariant::fromValue(ToolEstimates{{NativeCommandID::brewCleanup, std::nullopt}})}},
        {"toolReclaimLoading", {P::compareEqual, QVariant::fromValue(true)}},
        {"packageDownloads",
         {P::compareEqual, QVariant::fromValue(std::optional<PackageDownloads::Files>(
                               PackageDownloads::Files{4096, 1}))}},
        {"packageDownloadsMeasured", {P::compareEqual, QVariant::fromValue(true)}},
        {"cleaningPackageDownloads", {P::compareEqual, QVariant::fromValue(true)}},
        {"removalQueue",
         {P::alwaysNotify, QVariant::fromValue(std::vector<CleanupProposal>{CleanupProposal{}})}},
        {"removing", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"removedPaths", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"/a"})}},
        {"removedIDs", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"queuedConfirmed", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"a"})}},
        {"removingPaths", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"/a"})}},
        {"heldPaths", {P::compareEqual, QVariant::fromValue(std::set<std::string>{"/a"})}},
        {"rowProblems",
         {P::compareEqual, QVariant::fromValue(RowProblemsByPath{{"/a", "It is in use."}})}},
        {"pathRemovalQueue",
         {P::compareEqual, QVariant::fromValue(std::vector<PathRemoval>{
                               PathRemoval{{"/a"}, "a file", Date(5), ActionArea::apps}})}},
    };
}

// Writes through the meta-object, as a binding of a screen does, and counts notifications.
int notificationsOfWrite(QObject& model, const QMetaProperty& property, const QVariant& value) {
    // The spy has to exist before the write, since it only records signals sent while it is
    // connected. A new one is made for each write, so every count starts from 0.
    QSignalSpy spy(&model, property.notifySignal());
    // A write fails when the property has no setter or the variant does not convert to its type.
    // Without this check a failed write would return 0 and pass for the silence that compareEqual
    // expects. The sample in the table must therefore have exactly the property's type, including
    // the optional around it where there is one.
    EXPECT_TRUE(property.write(&model, value)) << property.name();
    return static_cast<int>(spy.count());
}

// Checks the observed fields `model` declares itself against the table, adding their names
// to `seen`.
void checkObservedFields(QObject& model, const std::map<std::string, FieldCase>& fields,
                         std::set<std::string>& seen) {
    // metaObject is virtual, so this is the description of the object's own class even though it
    // is passed as a plain QObject.
    const QMetaObject& meta = *model.metaObject();
    // Starting at propertyOffset leaves out inherited properties. QObject's objectName, for one,
    // has no row in the table and would fail the lookup below.
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        const QMetaProperty property = meta.property(index);
        const std::string name = property.name();
        // The set is shared by all the calls. A name declared by two areas would use the same row
        // for both and count once.
        seen.insert(name);
        const auto found = fields.find(name);
        // Both asserts guard what follows: the first keeps the end iterator from being
        // dereferenced, the second keeps the spy from being given an invalid signal. A failed
        // assert leaves only this function, so the other properties of this object go unchecked
        // while the test goes on with the next object.
        ASSERT_NE(found, fields.end()) << name << " has no row in the table";
        ASSERT_TRUE(property.hasNotifySignal()) << name;
        // The number of signals expected when the written value equals the stored one; a differing
        // value must give 1 under either policy.
        const int always = found->second.policy == Policy::alwaysNotify ? 1 : 0;

        // The order of the three writes matters. This one needs the field as it was found, the
        // next one changes it, and the last one repeats what the second stored. For chargeBusy
        // they write false, true, true and expect 0, 1, 0; archiveJob expects 1 each time.
        EXPECT_EQ(notificationsOfWrite(model, property, property.read(&model)), always)
            << name << ": writing the value back";
        // Exactly one signal is expected, so a setter that notifies twice for a single change
        // fails as well.
        EXPECT_EQ(notificationsOfWrite(model, property, found->second.different), 1)
            << name << ": writing a different value";
        // The field keeps its sample value afterwards. Earlier writes are not undone, so a sample
        // must still differ from its field when its turn comes, even if writing another field has
        // changed something in between.
        EXPECT_EQ(notificationsOfWrite(model, property, found->second.different), always)
            << name << ": writing that value again";
    }
}

TEST(Observation, EveryObservedFieldFollowsItsPolicy) {
    testing::AppModelFixture fixture;
    // All the areas belong to this one model, so values written to one area are still in place
    // while the next is checked.
    auto& model = fixture.model();
    const auto fields = observedFields();

    std::set<std::string> seen;
    // The areas are objects of their own and the walk does not descend into them, so this call
    // covers only what the model itself declares. A new area with observed fields needs its own
    // call here as well as its rows in the table.
    checkObservedFields(model, fields, seen);
    checkObservedFields(model.charge(), fields, seen);
    checkObservedFields(model.policies(), fields, seen);
    checkObservedFields(model.systemFacts(), fields, seen);
    checkObservedFields(model.assistant(), fields, seen);
    checkObservedFields(model.live(), fields, seen);
    checkObservedFields(model.outcomes(), fields, seen);
    checkObservedFields(model.actionGate(), fields, seen);
    checkObservedFields(model.jobs(), fields, seen);
    checkObservedFields(model.apps(), fields, seen);
    checkObservedFields(model.quarantine(), fields, seen);
    checkObservedFields(model.index(), fields, seen);
    checkObservedFields(model.cleanup(), fields, seen);
    checkObservedFields(model.removals(), fields, seen);
    checkObservedFields(model.cleanupTools(), fields, seen);
    // Comparing sizes is enough, because a name without a row has already failed its lookup. If
    // every name met has a row and the numbers agree, every row was met. A row with a misspelled
    // name, or one whose area is not walked above, leaves the table larger than the set.
    EXPECT_EQ(seen.size(), fields.size()) << "a row of the table names no property";
}

// A mutate call hands the stored value to a function by reference, so no separate new value is
// there to compare with the old one. It therefore notifies after each call, whatever the field's
// policy.
TEST(Observation, InPlaceChangesAlwaysNotify) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    QSignalSpy cpu(&model.live(), &LiveModel::cpuLiveDidChange);
    // Two equal appends are two changes: the series ends as 5, 5 and each call sends its own
    // signal.
    inject(model.live()).mutateCpuLive([](LiveSeries& series) { series.append(5); });
    inject(model.live()).mutateCpuLive([](LiveSeries& series) { series.append(5); });
    EXPECT_EQ(cpu.count(), 2);
    EXPECT_EQ(model.live().cpuLive().values(), (std::vector<double>{5, 5}));

    QSignalSpy section(&model, &AppModel::sectionDidChange);
    // The function changes nothing and section has the compareEqual policy in the table, yet one
    // signal is still expected. Code that wants silence for an unchanged value has to use the
    // setter.
    model.mutateSection([](AppSection&) {});
    EXPECT_EQ(section.count(), 1);
}

// Screens that still follow the storage side as a whole hear of its areas' changes too.
TEST(Observation, TheJobsChangesAlsoWakeTheFollowersOfTheStorageSide) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    // Both listeners are attached before the first change, so the counts below cover exactly the
    // two mutations.
    testing::StorageNotifications storage(model);
    QSignalSpy archive(&model.jobs(), &JobsModel::archiveJobDidChange);
    inject(model.jobs()).mutateArchiveJob([](ArchiveState& job) { job.working = true; });
    inject(model.jobs()).mutateCompressionJob([](CompressState& job) { job.working = true; });
    // The archive signal belongs to one field and is sent once, while the followers of the storage
    // side hear of both jobs, one notification for each.
    EXPECT_EQ(archive.count(), 1);
    EXPECT_EQ(storage.count(), 2);
}

// Shows what counts as equal under compareEqual for values that are not plain numbers, and ends
// with a field that does not compare at all. Each spy counts on through its block, so the expected
// numbers are running totals.
TEST(Observation, ListsCompareInOrderAndOptionalsByPresence) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    const std::vector<SystemAlert> alerts{alert("disk-low", 1), alert("memory-pressure", 2)};
    // Set before the spy is made, so the notification for this first change is not counted.
    inject(model.live()).setActiveAlerts(alerts);

    QSignalSpy alertSpy(&model.live(), &LiveModel::activeAlertsDidChange);
    // An equal list is silent even though it is a new copy: the contents are compared, not where
    // they are stored.
    inject(model.live()).setActiveAlerts(alerts);
    EXPECT_EQ(alertSpy.count(), 0);
    // The same two alerts in reverse order make a different list, so a screen that shows them in
    // order is told to redraw.
    inject(model.live()).setActiveAlerts({alerts[1], alerts[0]});
    EXPECT_EQ(alertSpy.count(), 1);

    QSignalSpy capabilities(&model.systemFacts(), &SystemFactsModel::capabilitiesDidChange);
    // The field starts without a report, so writing “absent” over “absent” is silent.
    inject(model.systemFacts()).setCapabilities(std::nullopt);
    EXPECT_EQ(capabilities.count(), 0);
    inject(model.systemFacts()).setCapabilities(CapabilityReport{});
    // The second empty report equals the first, so only the step from absent to present is
    // counted.
    inject(model.systemFacts()).setCapabilities(CapabilityReport{});
    EXPECT_EQ(capabilities.count(), 1);
    // Going back to absent is a change as well, which brings the total to 2.
    inject(model.systemFacts()).setCapabilities(std::nullopt);
    EXPECT_EQ(capabilities.count(), 2);

    QSignalSpy applying(&model.charge(), &ChargeModel::chargeApplyingDidChange);
    // An optional holding 0 is not the same as an empty one. A comparison that read absent as 0
    // would miss this change.
    inject(model.charge()).setChargeApplying(0);
    EXPECT_EQ(applying.count(), 1) << "absent and 0 differ";
    inject(model.charge()).setChargeApplying(80);
    // Repeats the 80 just set and stays silent; the total of 2 comes from the 0 and the first 80.
    inject(model.charge()).setChargeApplying(80);
    EXPECT_EQ(applying.count(), 2);

    QSignalSpy tab(&model, &AppModel::tabRequestDidChange);
    model.setTabRequest(TabRequest{AppSection::activity, 1});
    // The two requests are identical and both must be heard: tabRequest has the alwaysNotify
    // policy, so asking again for the tab that was asked for last still reaches the screen.
    model.setTabRequest(TabRequest{AppSection::activity, 1});
    EXPECT_EQ(tab.count(), 2);
}

// The state of a model straight from the fixture, before anything has been loaded or measured.
TEST(Observation, InitialValues) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    EXPECT_EQ(model.section(), AppSection::home);
    // The snapshot starts as SystemSnapshot::empty(), the same base the live area's tests build
    // their readings on.
    EXPECT_EQ(model.live().snapshot(), SystemSnapshot::empty());
    // Until the charge state is known it is held as Unsupported with this text. The text takes
    // part in the comparison: the table's sample is Unsupported too and differs from this only by
    // saying “No.”.
    EXPECT_EQ(model.charge().chargeState(),
              ChargeControlState{ChargeControlState::Unsupported{"Checking…"}});
    EXPECT_EQ(model.charge().chargeConfig(), ChargeConfig());
    // The live series has the default capacity, so the 121st value is the first to push an old one
    // out.
    EXPECT_EQ(model.live().cpuLive().capacity(), 120u);
    EXPECT_TRUE(model.live().cpuLive().values().empty());
    // An exact comparison, which holds because the time comes from the fixture's clock and that
    // clock has not moved on since the model was made.
    EXPECT_EQ(model.launchedAt(), fixture.clock.now());
    EXPECT_EQ(model.settings(), AppSettings());
    // Onboarding is shown on a first start without being forced: the table's differing value for
    // onboardingForced and onboardingSuppressed is true, so both flags start as false.
    EXPECT_TRUE(model.showOnboarding());
}

} // namespace
} // namespace orvane
