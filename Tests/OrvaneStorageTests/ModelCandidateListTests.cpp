#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "PlannerTestSupport.hpp"
#include "Support/TemporaryRootScope.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::plannerPack;
using testing::plannerRule;

constexpr double day = 86400;

// Sets the revision for one test and puts the default back.
struct RevisionScope {
    explicit RevisionScope(int revision) { EvidenceRevision::set(revision); }
    ~RevisionScope() { EvidenceRevision::set(2); }
    RevisionScope(const RevisionScope&) = delete;
    RevisionScope& operator=(const RevisionScope&) = delete;
};

struct CandidateFixture : testing::PlannerFixture {
    // A file whose modification lies `daysAgo` before the fixture's now.
    void datedFile(const std::string& relative, double daysAgo, std::size_t bytes = 4096) const {
        file(relative, bytes);
        setModified(relative, daysAgo);
    }
    void setModified(const std::string& relative, double daysAgo) const {
        const auto seconds = static_cast<std::int64_t>(now.secondsSince1970 - daysAgo * day);
        std::filesystem::last_write_time(
            at(relative), std::filesystem::file_time_type::clock::from_sys(
                              std::chrono::sys_seconds(std::chrono::seconds(seconds))));
    }
    ModelCandidateRequest request(std::int64_t minSize = 0) const {
        return ModelCandidateRequest{.minSize = minSize, .largeFileSize = 8192, .now = now};
    }
};

std::vector<std::string> pathsOf(const std::vector<ModelCandidate>& candidates) {
    std::vector<std::string> paths;
    for (const auto& candidate : candidates) {
        paths.push_back(candidate.proposal.path);
    }
    return paths;
}

const ModelCandidate* find(const std::vector<ModelCandidate>& candidates, const std::string& path) {
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const auto& c) { return c.proposal.path == path; });
    return found == candidates.end() ? nullptr : &*found;
}

bool hasSignal(const ModelCandidate& candidate, const std::string& signal) {
    const auto& signals = candidate.evidence.hints;
    return std::find(signals.begin(), signals.end(), signal) != signals.end();
}

ModelCandidateList listFor(const CleanupPlanner& planner, ModelCandidateList::Bounds bounds = {}) {
    return ModelCandidateList(planner, bounds, [] { return std::set<std::string>{}; });
}

TEST(ModelCandidateList, PrecedenceBetweenSources) {
    CandidateFixture f;
    f.datedFile(".cache/tool/blob", 40);
    f.datedFile("Downloads/small.iso", 40);
    f.datedFile(".cache/huggingface/hub/models--acme--tiny/weights.gguf", 40);
    f.scanTree();
    const auto planner = f.planner(std::vector<RulePack>{plannerPack({
        plannerRule("t.tool", {"~/.cache/tool"}),
        plannerRule("t.iso", {"~/Downloads/small.iso"}, DataCategory::installer),
        plannerRule("t.model", {"~/.cache/huggingface/hub/*"}, DataCategory::downloadedModel),
        plannerRule("t.container", {"~/.cache"}),
    })});
    const auto candidates = listFor(planner).modelCandidates(f.request());

    // A rule candidate inside a convention folder keeps its kind and gets the folder's label.
    const auto* tool = find(candidates, f.at(".cache/tool"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->evidence.hints.front(), "under ~/.cache");
    EXPECT_EQ(tool->evidence.rule, "t.tool");
    EXPECT_EQ(tool->evidence.kind, "dir");
    EXPECT_EQ(tool->evidence.path, "~/.cache/tool");

    // A child of a user-data folder takes that folder's minimum size, so a small one is gone.
    EXPECT_EQ(find(candidates, f.at("Downloads/small.iso")), nullptr);

    // A downloaded model found by a rule too is a model entry: no location, the model title.
    const auto* model = find(candidates, f.at(".cache/huggingface/hub/models--acme--tiny"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->proposal.title, "Hugging Face model acme/tiny");
    EXPECT_EQ(model->evidence.hints.front(), "matches built-in rule t.model: t.model");

    // Folders whose children were listed are never candidates themselves.
    EXPECT_EQ(find(candidates, f.at(".cache")), nullptr);
    EXPECT_EQ(find(candidates, f.at(".cache/huggingface/hub")), nullptr);
}

TEST(ModelCandidateList, UserDataFolderChildrenBecomeUserDataEvenWhenListedBefore) {
    CandidateFixture f;
    f.datedFile("Downloads/big.iso", 40, 21 * 1024 * 1024);
    f.scanTree();
    const auto planner = f.planner(std::vector<RulePack>{
        plannerPack({plannerRule("t.iso", {"~/Downloads/big.iso"}, DataCategory::installer)})});
    const auto candidates = listFor(planner).modelCandidates(f.request());
    const auto* iso = find(candidates, f.at("Downloads/big.iso"));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->evidence.hints[0], "in ~/Downloads");
    EXPECT_EQ(iso->evidence.hints[1], "disk image");
    EXPECT_EQ(iso->guardReason, "Your own data: offered for your decision, never pre-selected.");
}

TEST(ModelCandidateList, StaleLargeFiles) {
    CandidateFixture f;
    f.datedFile("exactly.bin", 180, 16384);
    f.datedFile("younger.bin", 179.5, 16384);
    f.datedFile("Library/inside.bin", 400, 16384);
    f.scanTree();
    const auto planner = f.planner(std::vector<RulePack>{plannerPack({})});
    const auto candidates = listFor(planner).modelCandidates(f.request());
    EXPECT_EQ(pathsOf(candidates), (std::vector<std::string>{f.at("exactly.bin")}));
    EXPECT_EQ(candidates[0].evidence.hints[0], "large file not modified for a long time");
    EXPECT_EQ(candidates[0].evidence.hints[1], "binary data");
}

TEST(ModelCandidateList, SkippedPathsAndEverythingBelowThemAreLeftOut) {
    CandidateFixture f;
    for (const char* name : {"p/a/b/x", "p/a/x", "p/ab/x"}) {
        f.datedFile(name, 40);
    }
    f.scanTree();
    const auto planner =
        f.planner(std::vector<RulePack>{plannerPack({plannerRule("t.p", {"~/p/*", "~/p/a/b"})})});
    auto request = f.request();
    request.skipProbing = {f.at("p/a")};
    EXPECT_EQ(pathsOf(listFor(planner).modelCandidates(request)),
              (std::vector<std::string>{f.at("p/ab")}));
}

TEST(ModelCandidateList, SortByAllocatedSizeThenPathBothDescendingAndTheLimit) {
    CandidateFixture f;
    f.datedFile("p/a", 40);
    f.datedFile("p/b", 40);
    f.datedFile("p/big", 40, 64 * 1024);
    f.scanTree();
    const auto planner =
        f.planner(std::vector<RulePack>{plannerPack({plannerRule("t.p", {"~/p/*"})})});
    auto request = f.request();
    EXPECT_EQ(pathsOf(listFor(planner).modelCandidates(request)),
              (std::vector<std::string>{f.at("p/big"), f.at("p/b"), f.at("p/a")}));
    request.limit = 2;
    EXPECT_EQ(pathsOf(listFor(planner).modelCandidates(request)),
              (std::vector<std::string>{f.at("p/big"), f.at("p/b")}));
    request.limit = 0;
    EXPECT_TRUE(listFor(planner).modelCandidates(request).empty());
}

TEST(ModelCandidateList, GuardReasonsOfRecentChanges) {
    CandidateFixture f;
    f.datedFile("p/future", -3);
    f.datedFile("p/recent", 1.5);
    f.datedFile("p/settled", 2);
    f.scanTree();
    const auto planner =
        f.planner(std::vector<RulePack>{plannerPack({plannerRule("t.p", {"~/p/*"})})});
    auto request = f.request();
    // Inside the home folder another owner does not make an item foreign.
    request.ownerUID = [](const std::string&) { return std::optional<std::uint32_t>(4242); };
    const auto candidates = listFor(planner).modelCandidates(request);
    const std::string recent =
        "Changed in the last two days, so something still uses it: offered, never pre-selected.";
    EXPECT_EQ(find(candidates, f.at("p/future"))->guardReason, recent);
    EXPECT_EQ(find(candidates, f.at("p/recent"))->guardReason, recent);
    const auto* settled = find(candidates, f.at("p/settled"));
    EXPECT_EQ(settled->guardReason, std::nullopt);
    EXPECT_EQ(settled->proposal.needsAdmin, std::nullopt);
    EXPECT_FALSE(hasSignal(*settled, "owned by the system or another user"));
}

using testing::TemporaryRootScope;

TEST(ModelCandidateList, SystemDataChildrenOfOtherOwnersNeedTheAdministrator) {
    CandidateFixture f;
    const std::string temporary = f.scan.at("tmp");
    const TemporaryRootScope scope(temporary);
    std::filesystem::create_directories(temporary);
    for (const char* name : {"mine", "theirs"}) {
        std::ofstream(temporary + "/" + name) << "data";
        std::filesystem::last_write_time(
            temporary + "/" + name,
            std::filesystem::file_time_type::clock::from_sys(
                std::chrono::sys_seconds(std::chrono::seconds(
                    static_cast<std::int64_t>(f.now.secondsSince1970 - 40 * day)))));
    }
    f.scanTree();
    const CleanupPlanner planner(
        f.scan.index,
        std::make_shared<RuleEngine>(f.home, std::vector<RulePack>{plannerPack({})},
                                     std::vector<RulePack>{}, std::vector<std::string>{},
                                     std::vector<std::string>{temporary}),
        f.activity, [now = f.now] { return now; });
    auto request = f.request();
    request.ownerUID = [&](const std::string& path) -> std::optional<std::uint32_t> {
        return path.ends_with("theirs") ? ::getuid() + 1 : ::getuid();
    };
    const auto candidates = listFor(planner).modelCandidates(request);
    const auto* mine = find(candidates, temporary + "/mine");
    const auto* theirs = find(candidates, temporary + "/theirs");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(find(candidates, temporary), nullptr);
    EXPECT_EQ(mine->evidence.hints.front(), "per-user temporary folder (counted as System Data)");
    EXPECT_EQ(mine->proposal.needsAdmin, std::nullopt);
    EXPECT_EQ(theirs->proposal.needsAdmin, true);
    EXPECT_TRUE(hasSignal(*theirs, "owned by the system or another user"));
    EXPECT_FALSE(hasSignal(*mine, "owned by the system or another user"));
    EXPECT_TRUE(theirs->guardReason.has_value());
}

// The model is asked about nothing of another person's, wherever the scan found it.
TEST(ModelCandidateList, AnotherPersonsItemsAreNeverCandidates) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    CandidateFixture f;
    for (const char* folder : {"bob/app", "mine/app"}) {
        f.file(std::string(folder) + "/package.json");
        f.file(std::string(folder) + "/node_modules/left-pad/index.js", 64 * 1024);
    }
    // A person's user id that no account needs to have.
    ASSERT_EQ(::lchown(f.at("bob").c_str(), 4321, 4321), 0);
    f.scanTree();
    const auto planner = f.planner();
    const auto paths = pathsOf(listFor(planner).modelCandidates(f.request()));
    EXPECT_NE(std::find(paths.begin(), paths.end(), f.at("mine/app/node_modules")), paths.end());
    for (const std::string& path : paths) {
        EXPECT_FALSE(path.starts_with(f.at("bob"))) << path;
    }
}

TEST(ModelCandidateList, FoldersHoldingAWorkingCopyAreNeverRemovedThemselves) {
    CandidateFixture f;
    f.datedFile(".cache/proj/repo/.git/HEAD", 40);
    f.datedFile(".cache/proj/repo/main.c", 40);
    f.scanTree();
    const std::string holds = "Holds a git working copy (~/.cache/proj/repo), which Kestrin never "
                              "removes: only the other items inside can be removed.";
    {
        const auto planner = f.planner();
        const auto candidates = listFor(planner).modelCandidates(f.request());
        const auto* proj = find(candidates, f.at(".cache/proj"));
        ASSERT_NE(proj, nullptr);
        EXPECT_EQ(proj->evidence.rule, std::nullopt);
        EXPECT_EQ(proj->guardReason, holds);
    }
    {
        const auto planner = f.planner(
            std::vector<RulePack>{plannerPack({plannerRule("t.proj", {"~/.cache/proj"})})});
        const auto candidates = listFor(planner).modelCandidates(f.request());
        const auto* proj = find(candidates, f.at(".cache/proj"));
        ASSERT_NE(proj, nullptr);
        EXPECT_EQ(proj->evidence.rule, "t.proj");
        EXPECT_NE(proj->guardReason, holds);
    }
}

TEST(ModelCandidateList, WorkingCopiesAreLookedUpWithinTheirBound) {
    CandidateFixture f;
    f.datedFile(".cache/large/repo/.git/pack", 40, 8 * 4096);
    f.datedFile(".cache/small/repo/.git/HEAD", 40);
    f.scanTree();
    const auto planner = f.planner();
    ModelCandidateList::Bounds bounds;
    bounds.gitFolders = 1;
    const auto candidates = listFor(planner, bounds).modelCandidates(f.request());
    ASSERT_NE(find(candidates, f.at(".cache/large")), nullptr);
    ASSERT_NE(find(candidates, f.at(".cache/small")), nullptr);
    EXPECT_TRUE(
        find(candidates, f.at(".cache/large"))->guardReason.value_or("").starts_with("Holds "));
    EXPECT_FALSE(
        find(candidates, f.at(".cache/small"))->guardReason.value_or("").starts_with("Holds "));
}

TEST(ModelCandidateList, EvidenceRevisionDecidesTheAgeAndSystemFacts) {
    CandidateFixture f;
    f.datedFile("Apps/Tool.app/Contents/MacOS/tool", 40, 21 * 1024 * 1024);
    f.datedFile(".cache/com.apple.helper/blob", 40);
    // The folder's own time too: made now, it would be only weeks before the fixed clock.
    f.setModified(".cache/com.apple.helper", 40);
    f.datedFile(".lmstudio/models/acme/tiny/w.gguf", 40);
    const std::string tiny = f.at(".lmstudio/models/acme/tiny");
    f.file(".lmstudio/.internal/model-index-cache.json");
    std::ofstream(f.at(".lmstudio/.internal/model-index-cache.json"))
        << R"({"models":[{"concreteModelDirAbsolutePath":")" << tiny
        << R"(","indexedModelIdentifier":"acme/tiny"}]})";
    std::ofstream(f.at(".lmstudio/.internal/model-data.json"))
        << R"({"json":[["acme/tiny",{"lastLoadedTimestamp":)"
        << static_cast<std::int64_t>((f.now.secondsSince1970 - 12 * day) * 1000) << "}]]}";
    f.scanTree();

    OwnershipGraph graph = OwnershipGraph::empty();
    InstalledApp tool = testing::plannerApp("org.acme.tool", "Tool");
    tool.path = f.at("Apps/Tool.app");
    InstalledApp system = testing::plannerApp("COM.Apple.Other", "Other");
    system.path = f.at("Apps");
    graph.apps = {tool, system};

    const auto planner = f.planner();
    auto request = f.request();
    request.graph = &graph;
    request.appLastUsed = {{tool.path, f.now.addingSeconds(-3 * day)}};

    const auto signalsAt = [&](int revision) {
        RevisionScope scope(revision);
        const auto candidates = listFor(planner).modelCandidates(request);
        std::map<std::string, std::vector<std::string>> signals;
        for (const auto& candidate : candidates) {
            signals[candidate.proposal.path] = candidate.evidence.hints;
        }
        EXPECT_EQ(find(candidates, f.at("Apps")), nullptr);
        return signals;
    };
    auto two = signalsAt(2);
    auto one = signalsAt(1);

    const auto& app2 = two[tool.path];
    ASSERT_GE(app2.size(), 3u);
    EXPECT_EQ(app2[0], "installed application");
    EXPECT_EQ(app2[1], "last opened about 3 days ago");
    EXPECT_EQ(app2[2], "last opened this week");
    const auto& app1 = one[tool.path];
    ASSERT_GE(app1.size(), 2u);
    EXPECT_EQ(app1[1], "last opened about 3 days ago");
    EXPECT_TRUE(app1.size() == 2 || app1[2] != "last opened this week");

    const auto contains = [](const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    };
    const std::string helper = f.at(".cache/com.apple.helper");
    EXPECT_TRUE(contains(two[helper], "system component"));
    EXPECT_TRUE(contains(two[helper], "modified months ago"));
    EXPECT_TRUE(contains(two[helper], "named like a bundle id"));
    EXPECT_FALSE(contains(one[helper], "system component"));
    EXPECT_FALSE(contains(one[helper], "modified months ago"));

    for (auto* signals : {&two[tiny], &one[tiny]}) {
        EXPECT_TRUE(contains(*signals, "last opened about 12 days ago"));
        EXPECT_TRUE(contains(*signals, "last opened weeks ago"));
    }
}

// A file that holds a secret is no candidate, whatever rule covers it; one named as such files
// are is shown to a model without a sample of its text.
TEST(ModelCandidateList, NoSampleIsTakenFromAFileThatMayHoldASecret) {
    CandidateFixture f;
    f.folder("keys");
    std::ofstream(f.at("keys/notes.txt")) << "shopping list for the weekend";
    std::ofstream(f.at("keys/.env")) << "API_TOKEN=abcdef0123456789";
    std::ofstream(f.at("keys/id_ed25519"))
        << "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
           "-----END OPENSSH PRIVATE KEY-----\n";
    std::ofstream(f.at("keys/id_ed25519.pub")) << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5 ada@host\n";
    std::ofstream(f.at("keys/cert.pem")) << "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmg\n"
                                            "-----END CERTIFICATE-----\n";
    for (const char* name : {"keys/notes.txt", "keys/.env", "keys/id_ed25519",
                             "keys/id_ed25519.pub", "keys/cert.pem"}) {
        f.setModified(name, 40);
    }
    f.scanTree();
    const auto planner =
        f.planner(std::vector<RulePack>{plannerPack({plannerRule("t.keys", {"~/keys/*"})})});
    const auto candidates = listFor(planner).modelCandidates(f.request());
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(find(candidates, f.at("keys/notes.txt"))->evidence.sample,
              "shopping list for the weekend");
    for (const char* name : {"keys/id_ed25519.pub", "keys/cert.pem"}) {
        const auto* named = find(candidates, f.at(name));
        ASSERT_NE(named, nullptr) << name;
        EXPECT_EQ(named->evidence.content, "text") << name;
        EXPECT_EQ(named->evidence.sample, std::nullopt) << name;
    }
}

TEST(ModelCandidateList, EveryReadStaysWithinItsBound) {
    CandidateFixture f;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        f.datedFile(".cache/tool" + n + "/blob", 40, 4096 * (i + 1));
        f.datedFile("big" + n + ".bin", 400, 16384 + 4096 * i);
        f.datedFile(".cache/huggingface/hub/models--m" + n + "/w", 40);
        f.datedFile("Tools/app/Cache/c" + n, 40);
    }
    for (const char* name : {"Tools/app/Logs/x", "Tools/app/tmp/x", "Tools/app/Crashpad/x"}) {
        f.datedFile(name, 40);
    }
    // Three cache-like folders inside the largest tool; its listing of two entries reads the
    // tool's own file and the largest of them.
    f.datedFile(".cache/tool4/Cache/x", 40, 3 * 4096);
    f.datedFile(".cache/tool4/Logs/x", 40, 2 * 4096);
    f.datedFile(".cache/tool4/tmp/x", 40, 4096);
    f.folder("p");
    std::ofstream(f.at("p/long.txt")) << std::string(300, 'a');
    f.setModified("p/long.txt", 40);
    f.scanTree();
    const auto planner = f.planner(std::vector<RulePack>{plannerPack(
        {plannerRule("t.long", {"~/p/long.txt"}), plannerRule("t.tools", {"~/Tools/app"})})});
    ModelCandidateList::Bounds bounds;
    bounds.childrenPerFolder = 3;
    bounds.grandchildrenPerChild = 2;
    bounds.largeFiles = 2;
    bounds.modelStoreChildren = 2;
    bounds.childrenPerCandidate = 2;
    bounds.sampleLength = 10;
    const auto candidates = listFor(planner, bounds).modelCandidates(f.request());

    const auto countOf = [&](const std::string& prefix) {
        return std::count_if(candidates.begin(), candidates.end(), [&](const auto& c) {
            return c.proposal.path.starts_with(f.at(prefix));
        });
    };
    // ~/.cache lists its three largest children: the two largest tools and the model store's
    // parent folder; one cache-like folder inside the largest tool is added.
    EXPECT_EQ(countOf(".cache/tool"), 3);
    EXPECT_NE(find(candidates, f.at(".cache/tool4/Cache")), nullptr);
    EXPECT_EQ(find(candidates, f.at(".cache/tool4/Logs")), nullptr);
    EXPECT_EQ(find(candidates, f.at(".cache/tool4/tmp")), nullptr);
    EXPECT_EQ(countOf(".cache/huggingface/hub/models--"), 2);
    EXPECT_EQ(countOf("big"), 2);
    const auto* long_ = find(candidates, f.at("p/long.txt"));
    ASSERT_NE(long_, nullptr);
    EXPECT_EQ(long_->evidence.sample, std::string(10, 'a'));
    const auto* tools = find(candidates, f.at("Tools/app"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->evidence.children.size(), 2u);
}

} // namespace
} // namespace orvane
