/*
 * Builds small renders of single Clean up pieces, each on a model of its own. A build function
 * creates the host, injects the state its piece should show, constructs the widget on the host's
 * model and hands it to setScreen; the host is returned as the finished render and keeps the model
 * alive for it. State goes in before the widgets are constructed, so they find it from the start.
 * The proposals lie under the home that the model's removal policy names, and ages count from the
 * model's fixed time, not from the clock.
 */
#include "OrvaneApp/Screens/CleanupRowScreens.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupToolsInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Screens/SampleProcesses.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Cleanup/BlockersLine.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupReviewSheet.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"
#include "OrvaneApp/Views/Cleanup/ToolCleanupsCard.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace orvane::screens {

namespace {

constexpr double day = 86400;

// Ignores the path, so that using a row's reveal action in a render opens nothing.
void noReveal(const std::string&) {}

std::unique_ptr<ScreenModelHost> host() {
    return std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
}

// Keeps the folder of the stand-in tools for as long as the render's widgets live.
class ToolFolder : public QObject {
public:
    // The folder member is constructed before this body runs, so its path is ready here.
    // QTemporaryDir deletes the folder with its content when this object goes.
    explicit ToolFolder(QObject* parent) : QObject(parent) {
        for (const char* tool : {"brew", "npm", "pnpm", "docker"}) {
            const std::string path = folder_.filePath(QString::fromUtf8(tool)).toStdString();
            // The temporary stream closes the file at the end of the statement, before the mode is
            // changed. Without the execute bits the script could not be run as a program.
            std::ofstream(path) << "#!/bin/sh\nexit 0\n";
            ::chmod(path.c_str(), 0755);
        }
    }
    std::string path() const { return folder_.path().toStdString(); }

private:
    QTemporaryDir folder_;
};

// A runner that finds the stand-in tools, in the model's storage state.
void giveTools(ScreenModelHost& made) {
    // As a child of the host the folder is deleted along with it. Only this folder is handed to
    // ToolRunner, so the tools installed on the machine are not in its list.
    auto* tools = new ToolFolder(&made);
    NativeCommandRunner::Surroundings surroundings{ToolRunner({tools->path()}), DeveloperTools{},
                                                   SafeFS(), systemClock()};
    auto runner = std::make_shared<NativeCommandRunner>(made.model().audit(),
                                                        made.model().removalPolicy().home(),
                                                        std::nullopt, std::move(surroundings));
    // The state takes a share in the runner, which therefore outlives this function. The capture
    // by reference relies on the lambda running before mutateStorage returns.
    made.model().mutateStorage([&runner](StorageServices& state) { state.native = runner; });
}

CleanupProposal proposal(const std::string& home, const std::string& id,
                         const std::string& relative, const std::string& title,
                         std::int64_t bytes) {
    // Starts from a harmless case, a cache of safe risk and high confidence, which callers then
    // change field by field. The logical size is 4 % above the allocated one: 3,400,000,000 bytes
    // become 3,536,000,000.
    CleanupProposal made;
    made.id = id;
    made.path = home + "/" + relative;
    made.displayPath = "~/" + relative;
    made.title = title;
    made.kind = ItemKind::directory;
    made.size.allocated = bytes;
    made.size.logical = bytes + bytes / 25;
    made.size.estimatedReclaimable = bytes;
    made.fileCount = 4'812;
    made.classification.category = DataCategory::cache;
    made.classification.risk = RiskLevel::safe;
    made.classification.confidence = Confidence::high;
    made.lastModified = Date(ScreenModel::fixedNow.secondsSince1970 - 2 * day);
    made.modelVersion = "kestrin-1";
    std::error_code error;
    // The row's place should exist on disk. With the error code a failure does not throw; it is
    // ignored, and an existing folder counts as success.
    std::filesystem::create_directories(made.path, error);
    return made;
}

// The fixture's running applications, the editor asked to stop already.
void runningApplications(ScreenModelHost& made) {
    inject(made.model().removals()).setStopRequested({sampleEditorPID});
}

// Takes rows without a parent and gives them one through the layout. The stretch at the end keeps
// them at the top when the render is taller than they are.
QWidget* column(const std::vector<QWidget*>& rows) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(10);
    for (auto* row : rows) {
        layout->addWidget(row);
        layout->addWidget(new design::Divider(Qt::Horizontal));
    }
    layout->addStretch(1);
    return box;
}

ProposalRow* row(AppModel& model, const CleanupProposal& shown) {
    auto* made = new ProposalRow(model, shown);
    made->setReveal(noReveal);
    return made;
}

} // namespace

std::unique_ptr<QWidget> buildProposalRows() {
    auto made = host();
    giveTools(*made);
    AppModel& model = made->model();
    const std::string home = model.removalPolicy().home();

    auto npm = proposal(home, "r1", ".npm/_cacache", "npm cache", 3'400'000'000);
    npm.autoSelectable = true;
    npm.ownerName = "npm";
    // This native command belongs to npm, one of the tools that giveTools put in place above.
    npm.nativeCommand = NativeCommandID::npmCacheClean;
    npm.modelReason = "Downloaded package archives that npm fetches again when a project needs "
                      "them.";
    npm.modelConsequence = "Nothing is lost: Packages are downloaded again on the next install";

    auto editor = proposal(home, "r2", ".cache/JetBrains", "JetBrains caches", 1'240'000'000);
    editor.inUseBy = {"Code"};
    editor.guardReason = "In use by Code. Quit it and try again.";
    editor.size.certainty = ReclaimCertainty::likelyLower;
    editor.isOrphanCandidate = true;

    auto fonts = proposal(home, "r3", ".cache/fontconfig", "Font cache", 12'000'000);
    // The underscore is there because protected is a C++ keyword.
    fonts.classification.risk = RiskLevel::protected_;
    fonts.guardReason = "Managed by the system: it rebuilds this itself.";
    fonts.lastModified = ScreenModel::fixedNow;

    auto queued = proposal(home, "r4", ".cache/thumbnails", "Thumbnails", 610'000'000);
    queued.autoSelectable = true;
    // The removal is matched by id, so this has to stay the id given to the queued proposal. The
    // gate is set to working as well, as it would be during a removal.
    inject(model.removals()).setRemoving({"r4"});
    inject(model.actionGate()).setWorking(true);
    runningApplications(*made);

    made->setScreen(
        column({row(model, npm), row(model, editor), row(model, fonts), row(model, queued)}));
    return made;
}

std::unique_ptr<QWidget> buildProposalExpanded() {
    auto made = host();
    AppModel& model = made->model();
    const std::string home = model.removalPolicy().home();
    // The same name that proposal() writes into modelVersion, so the verdict shown comes from the
    // model now deciding.
    inject(model.cleanup()).setDecidingModel("kestrin-1");
    auto shown = proposal(home, "e1", "Projects/kestrin/build", "Build output", 8'400'000'000);
    shown.classification.category = DataCategory::buildArtifact;
    shown.classification.risk = RiskLevel::low;
    shown.classification.confidence = Confidence::medium;
    shown.classification.evidence = {
        {"rule", "The folder matches the build output rule of CMake projects.", "build/"},
        {"marker", "A CMakeCache.txt lies in it.", "CMakeCache.txt"}};
    shown.ownerName = "CMake";
    shown.score = 72;
    shown.scoreNote = "Rebuilt by the next build; nothing in it was changed by hand.";
    shown.needsAdmin = true;
    shown.guardReason = "Outside your usual work folders: offered, never pre-selected.";
    shown.risks = {"The next build takes longer: everything is compiled again."};
    shown.dependencies = {"Used by the project in ~/Projects/kestrin."};
    shown.size.caveats = {"Hard links inside it may keep some of the space in use."};
    shown.size.certainty = ReclaimCertainty::likelyLower;
    shown.modelReason = "Compiler output of a project you built last week; the build recreates "
                        "it.";
    shown.modelConsequence = "The next build is slower: Everything is compiled again";
    auto* expanded = row(model, shown);
    // The evidence, risks, dependencies and caveats filled in above are there for this open state.
    expanded->setExpanded(true);
    made->setScreen(column({expanded}));
    return made;
}

std::unique_ptr<QWidget> buildReviewSheet() {
    auto made = host();
    const std::string home = made->model().removalPolicy().home();
    // Uses one number for both the space freed and the space taken. An item that frees nothing
    // therefore needs its allocated size set afterwards.
    const auto entry = [&home](const std::string& relative, DryRunAction action,
                               std::int64_t bytes) {
        DryRunEntry item;
        item.path = home + "/" + relative;
        item.action = std::move(action);
        item.estimatedReclaimable = bytes;
        item.allocated = bytes;
        return item;
    };
    // Covers the three outcomes of a dry run: three items go to the quarantine (3.4 + 0.61 + 1.12
    // = 5.13 GB), one is refused, and one of 4.7 GB can only be deleted for good. The third entry
    // is changed by its index below, so the order matters.
    std::vector<DryRunEntry> entries{
        entry(".npm/_cacache", DryRunActions::WouldQuarantine{}, 3'400'000'000),
        entry(".cache/thumbnails", DryRunActions::WouldQuarantine{}, 610'000'000),
        entry(".cache/JetBrains",
              DryRunActions::WouldRefuse{
                  Refusal{RefusalCode::inUse, "In use by Code. Quit it and try again."}},
              0),
        entry("Downloads/old-installer.iso",
              DryRunActions::NeedsIrreversibleDelete{
                  "It lies on another volume than the quarantine."},
              4'700'000'000),
        entry(".cache/pip", DryRunActions::WouldQuarantine{}, 1'120'000'000),
    };
    // The skipped item frees nothing, but keeps its size.
    entries[2].allocated = 1'240'000'000;
    // Lists the same five paths in the same order as the entries. The entries get no proposal id
    // here, so the path is what ties the two lists together.
    std::vector<CleanupProposal> reviewed{
        proposal(home, "v1", ".npm/_cacache", "npm cache", 3'400'000'000),
        proposal(home, "v2", ".cache/thumbnails", "Thumbnails", 610'000'000),
        proposal(home, "v3", ".cache/JetBrains", "JetBrains caches", 1'240'000'000),
        proposal(home, "v4", "Downloads/old-installer.iso", "Downloaded installers", 4'700'000'000),
        proposal(home, "v5", ".cache/pip", "pip cache", 1'120'000'000),
    };
    auto* sheet = new CleanupReviewSheet(made->model());
    sheet->showDryRun(std::move(reviewed), std::move(entries));
    made->setScreen(sheet);
    return made;
}

std::unique_ptr<QWidget> buildBlockersLine() {
    auto made = host();
    runningApplications(*made);
    const std::string home = made->model().removalPolicy().home();
    auto held = proposal(home, "b1", ".cache/JetBrains", "JetBrains caches", 1'240'000'000);
    // Five names instead of the single one in the other renders, so the line has to cope with a
    // longer list.
    held.inUseBy = {"Code", "Files", "Firefox", "Terminal", "Thunderbird"};
    auto* line = new BlockersLine(made->model(), held);
    made->setScreen(column({line}));
    return made;
}

std::unique_ptr<QWidget> buildToolsCard(bool expanded) {
    auto made = host();
    giveTools(*made);
    using Kind = ToolReclaim::Kind;
    auto tools = inject(made->model().cleanupTools());
    tools.setToolReclaim({
        {NativeCommandID::brewCleanup, ToolReclaim{2'300'000'000, Kind::frees}},
        {NativeCommandID::npmCacheClean, ToolReclaim{3'400'000'000, Kind::cache}},
        {NativeCommandID::pnpmStorePrune, ToolReclaim{5'900'000'000, Kind::store}},
        {NativeCommandID::dockerBuilderPrune, std::nullopt},
    });
    // A running command goes with a busy action gate, so this and setWorking below belong
    // together.
    tools.setRunningNative(NativeCommandID::npmCacheClean);
    tools.setPackageDownloads(PackageDownloads::Files{612'000'000, 182});
    tools.setPackageDownloadsMeasured(true);
    inject(made->model().actionGate()).setWorking(true);
    auto* card = new ToolCleanupsCard(made->model());
    card->setExpanded(expanded);
    // Same margins as column(), but without the divider that column() puts after each row.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(card);
    layout->addStretch(1);
    made->setScreen(box);
    return made;
}

} // namespace orvane::screens
