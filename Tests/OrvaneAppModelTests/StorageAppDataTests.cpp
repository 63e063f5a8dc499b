/*
 * Checks what the applications model derives from an ownership graph: sizes and ages of paths,
 * whether an application is running, and answers about dependencies. The tests open the storage
 * side, inject a graph or a process snapshot directly, ask the model and call finish() where the
 * answer comes from background work. Path sizes draw on both the graph and the storage index, so
 * the test that expects an indexed size runs a developer scan first.
 */
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "StorageModelSupport.hpp"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

class StorageAppData : public StorageModelTest {
protected:
    // Sets the modification time of `path` (not of what a link leads to).
    static void setModified(const std::string& path, Date when) {
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time, cut to whole seconds.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(when.secondsSince1970), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    static InstalledApp app(const std::string& bundleID, const std::string& path) {
        InstalledApp made;
        made.bundleID = bundleID;
        made.name = bundleID;
        made.path = path;
        return made;
    }
    static OrphanCandidate leftover(const std::string& path) {
        OrphanCandidate made;
        made.path = path;
        return made;
    }
    // Replaces the whole graph with an immutable shared one. Additions to a test's own graph after
    // this call do not reach the model.
    void useGraph(OwnershipGraph graph) {
        inject(model().apps()).setGraph(std::make_shared<const OwnershipGraph>(std::move(graph)));
    }
};

TEST_F(StorageAppData, SizesComeFromTheIndexThenFromDiskInGroupsOfTwelve) {
    writeFile("Projects/editor/bin/editor", 3 * mebibyte);
    openedModel();
    scanDeveloperFolders();
    const auto indexed = storage().index->item(inHome("Projects/editor"));
    ASSERT_TRUE(indexed.has_value());

    OwnershipGraph graph;
    graph.apps.push_back(app("org.example.editor", inHome("Projects/editor")));
    // These 13 and the missing one below make 14 paths that the developer scan does not cover, so
    // they have to be measured on disk.
    for (int index = 0; index < 13; ++index) {
        const auto relative = "leftovers/item" + std::to_string(index);
        writeFile(relative + "/data", 10'000);
        graph.orphans.push_back(leftover(inHome(relative)));
    }
    // Never written to disk: it still gets a size, 0, but no age.
    graph.orphans.push_back(leftover(inHome("leftovers/gone")));
    useGraph(graph);

    std::vector<std::size_t> sizeCounts;
    QObject::connect(&model().apps(), &AppsModel::pathSizesDidChange, [&] {
        // Notices that leave the number of sizes unchanged are skipped, so the list shows only the
        // steps in which the map grew.
        if (sizeCounts.empty() || sizeCounts.back() != model().apps().pathSizes().size()) {
            sizeCounts.push_back(model().apps().pathSizes().size());
        }
    });
    model().apps().refreshPathSizes();
    finish();

    // The index supplies 1 size, the first group adds 12 to make 13, and the remaining 2 of the 14
    // make 15.
    EXPECT_EQ(sizeCounts, (std::vector<std::size_t>{1, 13, 15}))
        << "the index's map, then one merge per group of 12";
    const auto& sizes = model().apps().pathSizes();
    EXPECT_EQ(sizes.at(inHome("Projects/editor")), indexed->allocatedSize);
    EXPECT_GT(sizes.at(inHome("leftovers/item12")), 0);
    EXPECT_EQ(sizes.at(inHome("leftovers/gone")), 0);
    EXPECT_EQ(model().apps().leftoverAges().count(inHome("leftovers/gone")), 0u);
    EXPECT_EQ(model().apps().leftoverAges().size(), 13u);
}

TEST_F(StorageAppData, LeftoverAgesAreWholeDaysAndNeverNegative) {
    openedModel();
    const Date now = fixture.clock.now();
    // The offsets are seconds from the model's clock. 100 seconds ago is less than a day and gives
    // 0, 3.5 days are cut to 3, and a time 10 days ahead gives 0 instead of -10.
    const std::pair<const char*, double> cases[] = {
        {"today", -100}, {"threeAndAHalfDays", -3.5 * 86'400}, {"future", 10 * 86'400}};
    OwnershipGraph graph;
    for (const auto& [name, offset] : cases) {
        writeFile(std::string("leftovers/") + name, 10);
        setModified(inHome(std::string("leftovers/") + name), now.addingSeconds(offset));
        graph.orphans.push_back(leftover(inHome(std::string("leftovers/") + name)));
    }
    useGraph(graph);
    model().apps().refreshPathSizes();
    finish();
    const auto& ages = model().apps().leftoverAges();
    EXPECT_EQ(ages.at(inHome("leftovers/today")), 0);
    EXPECT_EQ(ages.at(inHome("leftovers/threeAndAHalfDays")), 3);
    EXPECT_EQ(ages.at(inHome("leftovers/future")), 0);
}

TEST_F(StorageAppData, WithoutIndexOrGraphNothingIsMeasuredOrDescribed) {
    openedModel();
    model().apps().refreshPathSizes();
    EXPECT_FALSE(model().apps().describe(app("org.example.editor", "/opt/editor")).has_value());
    // The outer optional tells whether the callback ran, the inner one whether the model had an
    // answer. A single optional could not tell a missing call from an empty answer.
    std::optional<std::optional<AppDependencies>> answer;
    model().apps().appDependencies("org.example.editor", [&answer](auto found) { answer = found; });
    finish();
    // Counting change notices would also count the storage side's own late ones (a watcher's
    // event on a loaded machine); what must hold is that nothing was measured.
    EXPECT_TRUE(model().apps().pathSizes().empty());
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
}

TEST_F(StorageAppData, AnUnknownApplicationGetsTheServicesNotFoundAnswer) {
    openedModel();
    // An empty graph is enough to turn the answer from none into "not found"; the test above,
    // which sets no graph, gets none.
    useGraph(OwnershipGraph{});
    std::optional<std::optional<AppDependencies>> answer;
    model().apps().appDependencies("org.example.unknown",
                                   [&answer](auto found) { answer = found; });
    finish();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value()) << "not found is an answer, not none";
    EXPECT_FALSE((*answer)->found);
}

TEST_F(StorageAppData, AnApplicationRunsByItsIdentifierInAnyCaseOrItsExactPath) {
    openedModel();
    const auto editor = app("org.example.Editor", inHome("Applications/Editor.app"));
    OwnershipGraph graph;
    graph.apps.push_back(editor);
    useGraph(graph);

    struct Case {
        const char* name;
        std::optional<std::string> bundlePath;
        std::optional<std::string> bundleID;
        bool running;
    };
    // Each of the first two cases matches by one property alone, with the other unset. The third
    // shows that ignoring case applies to identifiers and not to paths.
    const Case cases[] = {
        {"identifierInOtherCase", std::nullopt, "ORG.EXAMPLE.EDITOR", true},
        {"exactPath", editor.path, std::nullopt, true},
        {"pathInOtherCase", inHome("applications/editor.app"), std::nullopt, false},
        {"otherApplication", "/opt/other", "org.example.other", false},
    };
    for (const auto& given : cases) {
        // Each case starts from an empty snapshot, so its one process is the only thing that can
        // make the application count as running.
        SystemSnapshot snapshot = SystemSnapshot::empty();
        ProcessSample process;
        process.bundlePath = given.bundlePath;
        process.bundleID = given.bundleID;
        snapshot.processes.push_back(process);
        inject(model().live()).setSnapshot(snapshot);
        const auto description = model().apps().describe(editor);
        ASSERT_TRUE(description.has_value());
        const auto& facts = description->facts;
        EXPECT_EQ(std::find(facts.begin(), facts.end(), "Running right now") != facts.end(),
                  given.running)
            << given.name;
    }
}

} // namespace
} // namespace orvane::testing
