/*
 * Lays out files, job files, snapshot names and system items, turns them into candidates through
 * ExtraCandidateSources, and compares the proposals, evidence hints and guard sentences word for
 * word. A test usually fills a PlannerFixture, ages its files against the fixture's fixed time,
 * builds a planner from it and then asks one source for candidates. The guard sentences below are
 * shared by the tests. The evidence revision is global state: a test that lowers it does so
 * through RevisionScope, after its checks of the default wording.
 */
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Safety/ActionTarget.hpp"
#include "PlannerTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::PlannerFixture;

constexpr double day = 86400;
constexpr std::size_t mib = 1024 * 1024;
// An owner other than the user running the tests, for files and items that have to count as
// someone else's.
constexpr uid_t nobody = 65534;

// These sentences are compared whole with guardReason, so a change of wording in the sources has
// to be made here as well.
const std::string ownData = "Your own data: offered for your decision, never pre-selected.";
const std::string administrator =
    "Needs your administrator password to remove: offered for your decision, never "
    "pre-selected.";
const std::string informationOnly =
    "Managed by the system or outside what Kestrin may clean: shown for information only.";
const std::string backgroundJob =
    "A background job that starts by itself: offered for your decision, never pre-selected.";
const std::string systemData = "System data: offered for your decision, never pre-selected.";
const std::string busy = "A running process is working in this folder or its project right now.";

// Sets the revision for one test and puts the default back.
struct RevisionScope {
    explicit RevisionScope(int revision) { EvidenceRevision::set(revision); }
    // Puts back the literal 2, not the value found before, so scopes cannot be nested with
    // different revisions. Other tests count on 2 being current.
    ~RevisionScope() { EvidenceRevision::set(2); }
};

// Sets access and modification time to whole seconds before `now`, on a link itself rather than on
// its target. Call it after the last write: writing a file renews its time, and adding an entry
// renews the folder's. A failed assertion in here leaves this helper, not the calling test.
void age(const std::string& path, Date now, double seconds) {
    const timespec when{static_cast<time_t>(now.secondsSince1970 - seconds), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Makes the parent folders first, so a test can name a deep path at once. A file already there is
// replaced.
void write(const std::string& path, std::string_view text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The body lands unescaped inside the top-level dictionary, so it has to be complete key and value
// pairs in valid XML.
std::string plist(std::string_view body) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)") +
           std::string(body) + "</dict></plist>\n";
}

// A planner whose rules count `areas` (outside the home folder) as System Data, as the
// system's job folders are.
CleanupPlanner plannerWithAreas(const PlannerFixture& fixture, std::vector<std::string> areas) {
    // Copied into the clock, so the planner's time stands still and ages in days come out the same
    // however long the test runs.
    const Date fixed = fixture.now;
    return CleanupPlanner(fixture.scan.index,
                          std::make_shared<RuleEngine>(fixture.home, std::nullopt,
                                                       std::vector<RulePack>{},
                                                       std::vector<std::string>{}, areas),
                          fixture.activity, [fixed] { return fixed; });
}

// Returns the first candidate with that path, or null. The pointer leads into the vector, so it is
// valid only while the vector lives unchanged. Attachment groups share a path and cannot be told
// apart this way.
const ModelCandidate* find(const std::vector<ModelCandidate>& candidates, std::string_view path) {
    for (const auto& candidate : candidates) {
        if (candidate.proposal.path == path) {
            return &candidate;
        }
    }
    return nullptr;
}

TEST(ExtraCandidateSourcesTest, AttachmentAgeGroupsShareTheirFolderButNotTheirIdentity) {
    PlannerFixture fixture;
    fixture.file("chat/files/2020/old.jpg", 6 * mib);
    fixture.file("chat/files/2026/spring.mp4", 6 * mib);
    // 400 and 40 days put the two files into different age groups, which makes two candidates for
    // each store.
    age(fixture.at("chat/files/2020/old.jpg"), fixture.now, 400 * day);
    age(fixture.at("chat/files/2026/spring.mp4"), fixture.now, 40 * day);
    const auto planner = fixture.planner();
    const AttachmentStore store{"chat",       "Chat attachments",
                                "Chat",       {fixture.at("chat/files")},
                                std::nullopt, "Files sent and received in chats."};
    const AttachmentStore missingFirstRoot{
        "gone",       "Gone",       "Gone", {fixture.at("nothing"), fixture.at("chat/files")},
        std::nullopt, "Gone files."};

    // Candidates follow the order of the stores, and within a store the older group comes first: 0
    // and 1 belong to "chat", 2 and 3 to "gone".
    const auto candidates = ExtraCandidateSources(planner).attachmentCandidates(
        std::vector{store, missingFirstRoot}, fixture.now);

    // A store whose first folder is missing still offers the groups of the folder that is
    // there, on that folder.
    ASSERT_EQ(candidates.size(), 4U);
    const auto& old = candidates[0];
    // The identity is a digest of the store's id directly followed by the group's label. The path
    // cannot serve, since the groups of a folder share it.
    EXPECT_EQ(old.proposal.id, "set-" + CleanupPlanner::digest("chatolder than 1 year"));
    EXPECT_NE(old.proposal.id, candidates[1].proposal.id);
    EXPECT_EQ(candidates[2].proposal.title, "Gone, older than 1 year");
    EXPECT_EQ(candidates[2].proposal.path, fixture.at("chat/files"));
    EXPECT_EQ(candidates[2].proposal.displayPath, "~/chat/files \u2014 older than 1 year");
    // Both stores reach the same files here, so the members are equal while the store's id keeps
    // the identities apart.
    EXPECT_EQ(candidates[2].proposal.members, old.proposal.members);
    EXPECT_NE(candidates[2].proposal.id, old.proposal.id);
    EXPECT_NE(candidates[2].proposal.id, candidates[3].proposal.id);
    EXPECT_EQ(old.proposal.path, fixture.at("chat/files"));
    EXPECT_EQ(candidates[1].proposal.path, old.proposal.path);
    // The label is added for display alone; `path` stays the plain folder, which targets are
    // checked against below.
    EXPECT_EQ(old.proposal.displayPath, "~/chat/files \u2014 older than 1 year");
    EXPECT_EQ(old.proposal.title, "Chat attachments, older than 1 year");
    EXPECT_EQ(old.proposal.classification.title, old.proposal.title);
    EXPECT_EQ(old.proposal.size.certainty, ReclaimCertainty::likelyLower);
    EXPECT_EQ(old.proposal.size.caveats,
              std::vector<std::string>{"Sum of the files in this age group."});
    EXPECT_EQ(old.proposal.ownerName, std::optional<std::string>("Chat"));
    EXPECT_TRUE(old.proposal.requiresIndividualConfirmation);
    EXPECT_FALSE(old.proposal.needsAdmin.has_value());
    // The time is that of the group's file, not of the folder, which was written when the test set
    // it up.
    EXPECT_EQ(old.proposal.lastModified.secondsSince1970, fixture.now.secondsSince1970 - 400 * day);
    EXPECT_EQ(old.evidence.kind, "file set");
    EXPECT_EQ(old.evidence.path, old.proposal.displayPath);
    EXPECT_EQ(old.evidence.modifiedDays, 400);
    // The age range runs from the newest to the oldest file; with a single file both ends are 400.
    EXPECT_EQ(old.evidence.content,
              std::optional<std::string>("1 files: jpg 100%; 400 to 400 days old"));
    // The last hint applies the age phrase to the newest file: 400 days is past 365, hence "over a
    // year ago".
    EXPECT_EQ(old.evidence.hints, (std::vector<std::string>{"attachments: Chat attachments",
                                                            "age group: older than 1 year",
                                                            "Files sent and received in chats.",
                                                            "newest file over a year ago"}));
    EXPECT_EQ(old.guardReason, std::optional(ownData));

    // Acting on one group touches its own files only, never the folder all groups share.
    for (const auto& candidate : candidates) {
        const auto targets = ActionTarget::targets(candidate.proposal, true, std::nullopt);
        // One target for each member. If the folder itself became a target, removing the old group
        // would take the recent files along.
        ASSERT_EQ(targets.size(), candidate.proposal.members->size());
        for (const auto& target : targets) {
            EXPECT_EQ(target.id, candidate.proposal.id);
            EXPECT_TRUE(target.path.starts_with(candidate.proposal.path + "/")) << target.path;
            EXPECT_FALSE(target.identity.isDirectory);
        }
    }

    // The scope starts here so that the checks above run with the default revision. Under revision
    // 1 one of the four hints is left out.
    const RevisionScope first(1);
    const auto older =
        ExtraCandidateSources(planner).attachmentCandidates(std::vector{store}, fixture.now);
    EXPECT_EQ(older[0].evidence.hints.size(), 3U);
}

TEST(ExtraCandidateSourcesTest, EveryCopyButTheFirstIsACandidate) {
    PlannerFixture fixture;
    for (const char* name :
         {"keep/setup.zip", "Downloads/setup.zip", "Desktop/setup.zip", "Desktop/single.txt"}) {
        fixture.file(name, 5000);
        age(fixture.at(name), fixture.now, 12 * day);
    }
    // Has to follow the ageing and precede `row`: the rows come from the index, and the 12 days
    // expected below have to be in it.
    fixture.scanTree();
    // Dereferences without a check, so the name must be one of the files scanned above.
    const auto row = [&](const char* name) { return *fixture.scan.index->item(fixture.at(name)); };
    // The order of the files decides: the first is the copy that is kept, and the others become
    // candidates in the order given.
    DuplicateGroup three{
        5000,
        std::string(64, 'a'),
        {row("keep/setup.zip"), row("Downloads/setup.zip"), row("Desktop/setup.zip")}};
    // Set by hand on the third file alone, so the hint about shared disk blocks has to appear for
    // that copy and not for the second.
    three.files[2].flags.insert(ItemFlags::mayShareBlocks);
    const DuplicateGroup one{5000, std::string(64, 'b'), {row("Desktop/single.txt")}};
    const auto planner = fixture.planner();

    const auto candidates =
        ExtraCandidateSources(planner).duplicateCandidates({three, one}, false, fixture.now);

    // Three copies give two candidates, and a group with a single file gives none, since nothing
    // else would keep its content.
    ASSERT_EQ(candidates.size(), 2U);
    EXPECT_EQ(candidates[0].proposal.path, fixture.at("Downloads/setup.zip"));
    EXPECT_EQ(candidates[1].proposal.path, fixture.at("Desktop/setup.zip"));
    for (const auto& candidate : candidates) {
        EXPECT_EQ(candidate.proposal.title, "Identical copy");
        EXPECT_EQ(candidate.proposal.classification.title, "Identical copy");
        EXPECT_EQ(candidate.evidence.kind, "file");
        EXPECT_EQ(candidate.evidence.fileCount, 1);
        EXPECT_EQ(candidate.evidence.modifiedDays, 12);
        // The file is named .zip but reported as text, so this description does not come from the
        // extension; the "archive" hint stands beside it.
        EXPECT_EQ(candidate.evidence.content, std::optional<std::string>("text"));
        EXPECT_EQ(candidate.guardReason, std::optional(ownData));
        // A copy stands for itself alone: acting on it touches its own path.
        EXPECT_EQ(ActionTarget::targets(candidate.proposal, true, std::nullopt),
                  std::vector{ActionTarget::fromProposal(candidate.proposal, true, std::nullopt)});
    }
    EXPECT_EQ(candidates[0].evidence.hints,
              (std::vector<std::string>{"identical copy of ~/keep/setup.zip",
                                        "3 identical copies exist; that one is kept", "archive"}));
    EXPECT_EQ(
        candidates[1].evidence.hints,
        (std::vector<std::string>{
            "identical copy of ~/keep/setup.zip", "3 identical copies exist; that one is kept",
            "may share disk blocks with its copy, so removing it can free less than its size",
            "archive"}));
}

TEST(ExtraCandidateSourcesTest, BackgroundJobsSayWhatTheyStartAndWhoseTheyAre) {
    PlannerFixture fixture;
    // Four folders cover three formats and two kinds of place: three lie in the home, the last
    // outside it in an area counted as System Data.
    const std::string units = fixture.at(".config/systemd/user");
    const std::string autostart = fixture.at(".config/autostart");
    const std::string agents = fixture.at("Library/LaunchAgents");
    const std::string system = fixture.scan.at("etc/xdg/autostart");
    // The "-" before the program is a systemd prefix, not part of the path, so the hint has to
    // read "starts /bin/sh".
    write(units + "/acme-sync.service", "[Service]\nExecStart=-/bin/sh -c true\n");
    write(units + "/gone.service", "[Service]\nExecStart=/opt/gone/bin/daemon\n");
    // A unit that starts nothing is still offered, with the hint that its job file could not be
    // read.
    write(units + "/empty.service", "[Unit]\nDescription=nothing to start\n");
    // Neither this file, which lacks a job's ending, nor the link below may become a candidate;
    // both are absent from the expected order.
    write(units + "/notes.txt", "not a job");
    std::filesystem::create_symlink(units + "/acme-sync.service", units + "/linked.service");
    // The program is named without a path, so the hint speaks of the search path instead of
    // telling whether a file exists. Its arguments, "%U" among them, are left out.
    write(autostart + "/tray.desktop", "[Desktop Entry]\nType=Application\nName=Tray\n"
                                       "Exec=acme-tray --minimized %U\n");
    write(autostart + "/foreign.desktop",
          "[Desktop Entry]\nType=Application\nName=Foreign\nExec=/bin/true\n");
    // Giving a file to another user needs the privilege to change owners; without it the test ends
    // here. The file lies in the user's own folder, so its owner is what calls for the
    // administrator.
    ASSERT_EQ(::lchown((autostart + "/foreign.desktop").c_str(), nobody, nobody), 0);
    write(agents + "/com.acme.helper.plist",
          plist("<key>Label</key><string>com.acme.helper</string><key>ProgramArguments</key>"
                "<array><string>acme-helper</string><string>--daemon</string></array>"));
    // An empty argument list names no program and is treated like a job file that cannot be read.
    write(agents + "/com.acme.empty.plist", plist("<key>ProgramArguments</key><array/>"));
    write(system + "/shared.desktop",
          "[Desktop Entry]\nType=Application\nName=Shared\nExec=/bin/true\n");
    // The role given with a folder becomes the first hint of the jobs found in it, and the format
    // tells how their files are read.
    const std::vector<LaunchJobFolder> folders{
        {units, "start-up item: starts by itself when you log in",
         LaunchJobFile::Format::systemdUnit},
        {autostart, "start-up item: starts by itself when you log in",
         LaunchJobFile::Format::autostartEntry},
        {agents, "start-up item: starts by itself when you log in",
         LaunchJobFile::Format::propertyList},
        {system, "start-up item for all users: starts by itself at login",
         LaunchJobFile::Format::autostartEntry},
    };
    // Counting "etc" as System Data makes shared.desktop need the administrator, although the test
    // writes it as the same user as tray.desktop.
    const auto planner = plannerWithAreas(fixture, {fixture.scan.at("etc")});

    // Without an ownership graph no hint says which application a job belongs to; the next test
    // passes one.
    const auto candidates =
        ExtraCandidateSources(planner).launchdCandidates(nullptr, fixture.now, folders);

    // Folders keep the order they were passed in, and the jobs of each are sorted by name, not by
    // when they were written: "empty" comes before "gone".
    const std::vector<std::string> expectedOrder{
        units + "/acme-sync.service",      units + "/empty.service",
        units + "/gone.service",           autostart + "/foreign.desktop",
        autostart + "/tray.desktop",       agents + "/com.acme.empty.plist",
        agents + "/com.acme.helper.plist", system + "/shared.desktop"};
    std::vector<std::string> order;
    for (const auto& candidate : candidates) {
        order.push_back(candidate.proposal.path);
    }
    EXPECT_EQ(order, expectedOrder);

    const std::string role = "start-up item: starts by itself when you log in";
    struct Case {
        std::string path;
        std::vector<std::string> signals;
        std::string guard;
    };
    const Case cases[] = {
        {units + "/acme-sync.service",
         {role, "starts /bin/sh", "the program it starts exists"},
         backgroundJob},
        {units + "/gone.service",
         {role, "starts /opt/gone/bin/daemon", "the program it starts no longer exists"},
         backgroundJob},
        {units + "/empty.service", {role, "the job file could not be read"}, backgroundJob},
        {autostart + "/tray.desktop",
         {role, "starts acme-tray", "starts a command found on the search path"},
         backgroundJob},
        {autostart + "/foreign.desktop",
         {role, "starts /bin/true", "the program it starts exists",
          "owned by the system or another user"},
         administrator},
        {agents + "/com.acme.helper.plist",
         {role, "starts acme-helper", "starts a command found on the search path"},
         backgroundJob},
        {agents + "/com.acme.empty.plist", {role, "the job file could not be read"}, backgroundJob},
        {system + "/shared.desktop",
         {"start-up item for all users: starts by itself at login", "starts /bin/true",
          "the program it starts exists", "owned by the system or another user"},
         administrator},
    };
    for (const auto& entry : cases) {
        // Looked up by path, since the cases are not in the candidates' order: the helper's comes
        // before the empty one's.
        const auto* candidate = find(candidates, entry.path);
        ASSERT_NE(candidate, nullptr) << entry.path;
        EXPECT_EQ(candidate->evidence.hints, entry.signals) << entry.path;
        EXPECT_EQ(candidate->guardReason, std::optional(entry.guard)) << entry.path;
        const bool own = entry.guard == backgroundJob;
        // For the user's own job the value stays unset rather than false, so a comparison with
        // false would fail.
        EXPECT_EQ(candidate->proposal.needsAdmin, own ? std::nullopt : std::optional(true))
            << entry.path;
        EXPECT_EQ(candidate->proposal.title, "Background job");
        EXPECT_EQ(candidate->evidence.kind, "file");
        // The job's file in the words of the system that reads it.
        const std::string definition = entry.path.ends_with(".service") ? "systemd user unit"
                                       : entry.path.ends_with(".desktop")
                                           ? "autostart entry"
                                           : "launchd job definition";
        EXPECT_EQ(candidate->evidence.content, std::optional(definition)) << entry.path;
        struct stat status {};
        ASSERT_EQ(::lstat(entry.path.c_str(), &status), 0);
        // The size is the space taken on disk, counted in blocks of 512 bytes, not the length of
        // the text: a short file that takes 8 blocks counts as 4096 bytes.
        EXPECT_EQ(candidate->evidence.sizeBytes, 512 * status.st_blocks);
    }
}

TEST(ExtraCandidateSourcesTest, AGraphTellsWhichAppAJobBelongsTo) {
    PlannerFixture fixture;
    const std::string units = fixture.at(".config/systemd/user");
    write(units + "/acme-sync.service", "[Service]\nExecStart=/bin/true\n");
    write(units + "/stray.service", "[Service]\nExecStart=/bin/true\n");
    // A job reached through a linked folder cannot be vouched for: shown for information.
    std::filesystem::create_directories(fixture.scan.at("real"));
    std::filesystem::create_directory_symlink(fixture.scan.at("real"), fixture.scan.at("linked"));
    write(fixture.scan.at("real/other.service"), "[Service]\nExecStart=/bin/true\n");
    OwnershipGraph graph = OwnershipGraph::empty();
    graph.apps = {testing::plannerApp("com.acme.sync", "Acme Sync")};
    // The graph claims one of the two jobs, so the other has to be reported as claimed by no
    // installed app.
    graph.owned["com.acme.sync"] = {
        testing::ownedItem(units + "/acme-sync.service", Confidence::high)};
    const std::string role = "service: starts at boot and runs as root";
    const std::vector<LaunchJobFolder> folders{
        {units, role, LaunchJobFile::Format::systemdUnit},
        {fixture.scan.at("linked"), role, LaunchJobFile::Format::systemdUnit}};
    // The area is named by the link, the same way the job folder is, not by the folder it leads
    // to.
    const auto planner = plannerWithAreas(fixture, {fixture.scan.at("linked")});

    const auto candidates =
        ExtraCandidateSources(planner).launchdCandidates(&graph, fixture.now, folders);

    ASSERT_EQ(candidates.size(), 3U);
    // The application's hint closes the list for the user's own jobs; for the third job the
    // sentence about its owner comes last.
    EXPECT_EQ(candidates[0].evidence.hints.back(), "belongs to installed app Acme Sync");
    EXPECT_EQ(candidates[1].evidence.hints.back(), "no installed app claims this job");
    EXPECT_EQ(candidates[2].evidence.hints.back(), "owned by the system or another user");
    // In the test before, the same hint about the owner goes with the administrator's sentence. A
    // path through a link outranks it and leaves the job for information.
    EXPECT_EQ(candidates[2].guardReason, std::optional(informationOnly));
}

TEST(ExtraCandidateSourcesTest, JobFoldersAreTheSystemdAndAutostartFoldersHere) {
    // The lookup answers nothing for any variable, so the folders are the defaults below the given
    // home, whatever environment the tests run in.
    const platform::PlaceMap places("/home/ann",
                                    [](std::string_view) { return std::optional<std::string>(); });
    const std::vector<LaunchJobFolder> expected{
        {"/home/ann/.config/systemd/user", "start-up item: starts by itself when you log in",
         LaunchJobFile::Format::systemdUnit},
        {"/home/ann/.config/autostart", "start-up item: starts by itself when you log in",
         LaunchJobFile::Format::autostartEntry},
        {"/etc/systemd/user", "start-up item for all users: starts by itself at login",
         LaunchJobFile::Format::systemdUnit},
        {"/etc/xdg/autostart", "start-up item for all users: starts by itself at login",
         LaunchJobFile::Format::autostartEntry},
        {"/etc/systemd/system", "service: starts at boot and runs as root",
         LaunchJobFile::Format::systemdUnit},
    };
    // The whole list is compared, order included: the user's own folders, those for all users,
    // then the services started at boot.
    EXPECT_EQ(LaunchJobFolder::standard(places), expected);
}

TEST(ExtraCandidateSourcesTest, SnapshotsAreDatedByTheirNamesInTheLocalTimeZone) {
    PlannerFixture fixture;
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 0;
    noon.tm_mday = 11;
    noon.tm_hour = 12;
    // Leaves it to mktime to work out whether daylight saving time applies in the local zone.
    noon.tm_isdst = -1;
    // One in the afternoon of 11 January, local time. The first snapshot is from noon on 1
    // January, ten days and one hour earlier, which counts as 10 days; the extra hour keeps the
    // result off the exact boundary.
    const Date now(static_cast<double>(std::mktime(&noon)) + 3600);
    // 11 characters and 70 more make 81, past the 60 that the display path keeps.
    const std::string longName = "@snapshots/" + std::string(70, 'x');
    const auto planner = fixture.planner();

    // The second name has the right form but the date 31 February, which must not roll over into
    // March. Like "yesterday" it gives no date, and the age is reported as 0, while the origin is
    // still recognised by the name's beginning.
    const auto candidates = ExtraCandidateSources(planner).snapshotCandidates(
        {"com.apple.TimeMachine.2026-01-01-120000.local", "com.apple.TimeMachine.2026-02-31-120000",
         "com.apple.TimeMachine.yesterday", "com.apple.os.update-4A5B", longName},
        now);

    ASSERT_EQ(candidates.size(), 5U);
    const std::string held =
        "local btrfs snapshot: holds back space of files changed or deleted since it was taken; "
        "its size is not reported";
    const std::string timeMachine =
        "created by the snapshot tool; the system thins these by itself when space runs low";
    struct Case {
        int days;
        std::string origin;
        std::string guard;
    };
    // Matched to the candidates by index, so the cases have to stay in the order of the names
    // passed in.
    const Case cases[] = {
        {10, timeMachine, administrator},
        {0, timeMachine, administrator},
        {0, timeMachine, administrator},
        {0, "created by a system update; the system needs it to boot or roll back",
         informationOnly},
        {0, "created by another tool; it stays until it is deleted (sudo btrfs subvolume delete)",
         informationOnly},
    };
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto& candidate = candidates[index];
        EXPECT_EQ(candidate.evidence.modifiedDays, cases[index].days) << index;
        EXPECT_EQ(candidate.evidence.hints, (std::vector<std::string>{held, cases[index].origin}));
        EXPECT_EQ(candidate.guardReason, std::optional(cases[index].guard)) << index;
        EXPECT_EQ(candidate.evidence.kind, "snapshot");
        // Set even for the snapshots shown for information only, so it does not by itself mean
        // that one may be removed.
        EXPECT_EQ(candidate.proposal.needsAdmin, std::optional(true));
        EXPECT_EQ(candidate.proposal.size.caveats,
                  std::vector<std::string>{"The system does not report the size of a snapshot."});
    }
    // Identity and path use the full name, so two long names that share their first 60 characters
    // stay apart although they look the same on display.
    EXPECT_EQ(candidates[4].proposal.id, "snap-" + CleanupPlanner::digest(longName));
    EXPECT_EQ(candidates[4].proposal.path, "/.snapshot/" + longName);
    EXPECT_EQ(candidates[4].proposal.displayPath, "local snapshot " + longName.substr(0, 60));
    EXPECT_EQ(candidates[4].evidence.path, candidates[4].proposal.displayPath);
}

// A root file system whose btrfs snapshots Timeshift and snapper keep: Timeshift's named by
// their local time, snapper's numbered, with the time in the record snapper keeps beside each.
TEST(ExtraCandidateSourcesTest, BtrfsSnapshotsAreDatedAndNamedByTheToolThatKeepsThem) {
    PlannerFixture fixture;
    // Passed to snapshotCandidates as the root, so the records are read from here and not from the
    // machine's own snapshots.
    const testing::TemporaryFolder root;
    std::filesystem::create_directories(root / ".snapshots/42");
    // The record lies beside the snapshot, in the folder with its number. 1 December against the
    // 11th gives the 10 days expected below.
    write(root / ".snapshots/42/info.xml",
          "<?xml version=\"1.0\"?>\n<snapshot>\n  <type>single</type>\n  <num>42</num>\n"
          "  <date>2026-12-01 08:30:00</date>\n  <description>before update</description>\n"
          "</snapshot>\n");
    std::filesystem::create_directories(root / ".snapshots/43");
    // A record that exists but whose date cannot be read. Number 44 below has no record at all,
    // and both have to end with an unknown age.
    write(root / ".snapshots/43/info.xml", "<snapshot><date>yesterday</date></snapshot>");
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 11;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    // Noon on 11 December, local time: exactly seven days after the time in the Timeshift
    // snapshot's name.
    const Date now(static_cast<double>(std::mktime(&noon)));
    const auto planner = fixture.planner();
    // The leading "@" is the subvolume and not a folder: "@/.snapshots/42/snapshot" has its record
    // at .snapshots/42/info.xml below the root.
    const auto candidates = ExtraCandidateSources(planner).snapshotCandidates(
        {"timeshift-btrfs/snapshots/2026-12-04_12-00-00/@", "@/.snapshots/42/snapshot",
         "@/.snapshots/43/snapshot", "@/.snapshots/44/snapshot", "backups/manual"},
        now, root.string());
    ASSERT_EQ(candidates.size(), 5U);
    struct Case {
        int days;
        const char* owner;
        std::string origin;
    };
    const std::string snapper =
        ", with -c and the configuration's name for a subvolume other than the root)";
    // The command in a hint carries the snapshot's own name or number, taken from its path, so it
    // can be run as shown. The last name fits neither tool and falls back to "the system".
    const Case cases[] = {
        {7, "Timeshift",
         "created by Timeshift, which deletes it on its own schedule; delete it sooner in "
         "Timeshift (sudo timeshift --delete --snapshot '2026-12-04_12-00-00')"},
        {10, "snapper",
         "created by snapper, whose cleanup deletes it on its own schedule; delete it sooner "
         "with snapper (sudo snapper delete 42" +
             snapper},
        // A record that gives no time, or none at all, leaves the age unknown.
        {0, "snapper",
         "created by snapper, whose cleanup deletes it on its own schedule; delete it sooner "
         "with snapper (sudo snapper delete 43" +
             snapper},
        {0, "snapper",
         "created by snapper, whose cleanup deletes it on its own schedule; delete it sooner "
         "with snapper (sudo snapper delete 44" +
             snapper},
        {0, "the system",
         "created by another tool; it stays until it is deleted (sudo btrfs subvolume delete)"},
    };
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto& candidate = candidates[index];
        EXPECT_EQ(candidate.evidence.modifiedDays, cases[index].days) << index;
        // The second hint tells the origin; the first, about space held back, is checked in the
        // test before.
        EXPECT_EQ(candidate.evidence.hints.at(1), cases[index].origin) << index;
        EXPECT_EQ(candidate.proposal.ownerName, std::optional<std::string>(cases[index].owner));
        EXPECT_EQ(candidate.evidence.ownerName, std::optional<std::string>(cases[index].owner));
        // Only the tool that made a snapshot removes it: Kestrin offers it for information.
        EXPECT_EQ(candidate.guardReason, std::optional(informationOnly)) << index;
    }
}

TEST(ExtraCandidateSourcesTest, SystemDataGuardsWeighManagementRefusalUseAndOwnership) {
    PlannerFixture fixture;
    const std::string area = fixture.scan.at("var/lib");
    std::filesystem::create_directories(area + "/com.acme.cache/data");
    write(area + "/com.acme.cache/data/index.db", "SQLite format 3");
    write(area + "/report.txt", "plain text");
    std::filesystem::create_directories(area + "/real");
    // "linked/cache" exists on disk, but its path passes through a symbolic link.
    std::filesystem::create_directory_symlink(area + "/real", area + "/linked");
    std::filesystem::create_directories(area + "/real/cache");
    // Size, file count and age are the same for all items, and the owner defaults to the user
    // running the tests, so a difference between candidates comes from the path, the flags or the
    // owner given.
    const auto item = [&](std::string name, bool isDirectory, bool removable,
                          std::uint32_t owner = ::getuid()) {
        return SystemData::Item{
            area + "/" + name, 4096, 3, 40, owner, isDirectory, "/var/lib data of a system service",
            removable};
    };
    // The first two items share a path and differ only in whether they may be removed, which
    // isolates that flag's effect on hints and guard.
    const std::vector<SystemData::Item> items{
        item("com.acme.cache", true, true),
        item("com.acme.cache", true, false),
        item("report.txt", false, true, nobody),
        item("linked/cache", true, true),
        item("missing", true, true),
        item("Acme.app", true, true),
        item("excluded", true, true),
    };
    // The process works in a folder below the item, not in the item itself; that is enough for the
    // item to count as in use.
    fixture.activity->workingDirectories = {area + "/com.acme.cache/data"};
    const auto planner = fixture.planner();

    const auto candidates = ExtraCandidateSources(planner).systemDataCandidates(
        items, {area + "/excluded"}, fixture.now);

    // Seven items leave four candidates: an item without a candidate is dropped silently, so
    // indexes into the two lists do not match in general.
    ASSERT_EQ(candidates.size(), 4U);
    const std::string where = "/var/lib data of a system service";
    const std::string worked = "a running process is working in this folder or its project";
    // The order is fixed: where the item lies, its age, its name's shape, then its use. 40 days is
    // past 30, so the phrase is "months ago".
    EXPECT_EQ(
        candidates[0].evidence.hints,
        (std::vector<std::string>{where, "modified months ago", "named like a bundle id", worked}));
    EXPECT_EQ(candidates[0].guardReason, std::optional(busy));
    // Not removable and busy: the stronger sentence wins, the use is still told.
    EXPECT_EQ(candidates[1].evidence.hints,
              (std::vector<std::string>{where, "the system manages this itself",
                                        "modified months ago", "named like a bundle id", worked}));
    EXPECT_EQ(candidates[1].guardReason, std::optional(informationOnly));
    EXPECT_EQ(candidates[2].evidence.hints,
              (std::vector<std::string>{where, "owned by the system or another user",
                                        "modified months ago"}));
    // The owner is taken from the item: the file on disk belongs to whoever runs the test, yet the
    // administrator is needed.
    EXPECT_EQ(candidates[2].guardReason, std::optional(administrator));
    EXPECT_EQ(candidates[2].evidence.content, std::optional<std::string>("text"));
    // The item says it may be removed, but the link in its path leaves it for information only,
    // like the job behind a link above.
    EXPECT_EQ(candidates[3].guardReason, std::optional(informationOnly));

    const auto& folder = candidates[0];
    EXPECT_EQ(folder.proposal.id, "sys-" + CleanupPlanner::digest(area + "/com.acme.cache"));
    EXPECT_EQ(folder.proposal.displayPath, folder.proposal.path);
    EXPECT_EQ(folder.proposal.kind, ItemKind::directory);
    // The item's own description serves twice, as the first hint and as the evidence of the
    // classification.
    EXPECT_EQ(folder.proposal.classification.evidence,
              (std::vector<Evidence>{{"path-convention", where, std::nullopt}}));
    // Derived from the item's age of 40 days, not read from disk, where the folder was written by
    // this test.
    EXPECT_EQ(folder.proposal.lastModified.secondsSince1970,
              fixture.now.secondsSince1970 - 40 * day);
    EXPECT_EQ(folder.evidence.kind, "dir");
    // Also the item's figure: the folder on disk holds a single file.
    EXPECT_EQ(folder.evidence.fileCount, 3);
    EXPECT_TRUE(folder.evidence.content.has_value());

    // The planner built above shares this activity object, so clearing it is enough and no new
    // planner is needed.
    fixture.activity->workingDirectories.clear();
    const RevisionScope first(1);
    const auto idle =
        ExtraCandidateSources(planner).systemDataCandidates({items[0]}, {}, fixture.now);
    ASSERT_EQ(idle.size(), 1U);
    // With no process at work and under revision 1, both the use and the age phrase are gone,
    // while the hint about the name stays.
    EXPECT_EQ(idle[0].evidence.hints, (std::vector<std::string>{where, "named like a bundle id"}));
    // The sentence expected follows the candidate's own needsAdmin, so the two have to agree
    // whichever way that came out.
    EXPECT_EQ(idle[0].guardReason,
              std::optional(idle[0].proposal.needsAdmin ? administrator : systemData));
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// The user's own settled entry of the shared temporary folder is theirs to remove, without
// the administrator; the package manager's downloads are one item its own command empties.
TEST(ExtraCandidateSourcesSystemData, OwnTemporaryEntriesAndPackageDownloads) {
    // An entry of the real shared folder, removed with the test.
    struct OwnEntry {
        // A folder in the real /var/tmp, because the entry has to lie in the actual shared folder.
        // mkdtemp replaces the six X in place, so `path` holds the final name afterwards.
        std::string path = "/var/tmp/kestrin-own-XXXXXX";
        OwnEntry() {
            if (::mkdtemp(path.data()) == nullptr) {
                // Throwing from the constructor means the destructor does not run, so nothing is
                // removed when no folder was made.
                throw std::runtime_error("cannot make " + path);
            }
        }
        ~OwnEntry() { std::filesystem::remove_all(path); }
        // A copy would remove the same folder a second time, or while the other object still uses
        // it.
        OwnEntry(const OwnEntry&) = delete;
        OwnEntry& operator=(const OwnEntry&) = delete;
    };
    PlannerFixture fixture;
    // Lives to the end of the test, so the folder is removed also when an assertion ends the test
    // early.
    const OwnEntry own;
    const std::string& entry = own.path;
    write(entry + "/blob.bin", "old build output");
    age(entry + "/blob.bin", fixture.now, 30 * day);
    // The folder comes after the file was written into it, because that write renewed the folder's
    // own time.
    age(entry, fixture.now, 30 * day);
    std::vector<SystemData::Item> items{{entry, 4096, 1, 30, ::getuid(), true,
                                         "system temporary folder that survives restarts", true}};
    // Machines without this folder check the temporary entry alone; the item below would have
    // nothing on disk to stand for.
    const bool downloads = std::filesystem::is_directory(SystemData::packageDownloads);
    if (downloads) {
        // Owned by root and marked as not removable, which in the test above leads to the sentence
        // for information only.
        items.push_back({std::string(SystemData::packageDownloads), 4096, 1, 3, 0, true,
                         std::string(SystemData::packageDownloadsTitle), false});
    }
    const auto planner = fixture.planner();

    const auto candidates =
        ExtraCandidateSources(planner).systemDataCandidates(items, {}, fixture.now);

    ASSERT_EQ(candidates.size(), items.size());
    // Unset and false both pass, since either means that no administrator is needed.
    EXPECT_FALSE(candidates[0].proposal.needsAdmin.value_or(false));
    EXPECT_EQ(candidates[0].guardReason, std::optional(systemData));
    if (downloads) {
        EXPECT_EQ(candidates[1].proposal.title, "Downloaded package files");
        // This folder gets its own sentence instead of the general one for items that may not be
        // removed, so the user learns which command empties it.
        EXPECT_EQ(candidates[1].guardReason,
                  "Managed by the system: the package manager removes its downloaded package "
                  "files with its own command, `sudo apt-get clean`.");
    }
}

} // namespace
} // namespace orvane
