/*
 * Builds renders of the whole Clean up screen in several states, each on a fresh model. A build
 * function puts a scan overview and a list of proposals into the model, adjusts single proposals
 * by their index, and creates the CleanupView last, so the view starts from complete state; the
 * render without a scan skips the injection altogether. Sizes, ids and ages follow from the
 * position in the fixture list and a fixed time, which keeps renders alike. showEverything works
 * the other way round: it takes a finished render and clicks its filter.
 */
#include "OrvaneApp/Screens/CleanupScreens.hpp"

#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Screens/LongNames.hpp"
#include "OrvaneApp/Screens/OutcomesOnEveryScreen.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupView.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include <QAbstractButton>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orvane::screens {

namespace {

void noReveal(const std::string&) {}

// One line of a fixture list. The strings are plain pointers that this struct does not own;
// proposals() copies them, so they have to live only until that call returns.
struct Fixture {
    const char* relative;
    const char* title;
    std::int64_t bytes;
    DataCategory category;
    RiskLevel risk;
    bool recommended;
};

// Proposals for folders of the render's home (made on disk, empty, so that the rows' action
// rules judge real places).
std::vector<CleanupProposal> proposals(const std::string& home,
                                       std::initializer_list<Fixture> fixtures) {
    std::vector<CleanupProposal> made;
    int id = 0;
    for (const auto& fixture : fixtures) {
        std::error_code error;
        // Parent folders are made as well. A failure is ignored, so it shows only in how the rows
        // judge the place.
        std::filesystem::create_directories(std::filesystem::path(home) / fixture.relative, error);
        CleanupProposal proposal;
        ++id;
        // The id comes from the position alone: the first proposal gets 000000000001-4001 on every
        // run.
        proposal.id = "00000000000" + std::to_string(id) + "-" + std::to_string(4000 + id);
        proposal.path = home + "/" + fixture.relative;
        proposal.displayPath = std::string("~/") + fixture.relative;
        proposal.title = fixture.title;
        proposal.kind = ItemKind::directory;
        proposal.size.allocated = fixture.bytes;
        // Logical size is 4 % above the allocated one: 4,100,000,000 bytes become 4,264,000,000.
        proposal.size.logical = fixture.bytes + fixture.bytes / 25;
        proposal.size.estimatedReclaimable = fixture.bytes;
        proposal.fileCount = 1200 + id * 37;
        proposal.classification.category = fixture.category;
        proposal.classification.risk = fixture.risk;
        proposal.classification.confidence = Confidence::high;
        proposal.autoSelectable = fixture.recommended;
        // Each entry is a day older than the one before: the first is 3 days old, the sixth 8.
        proposal.lastModified = Date(ScreenModel::fixedNow.secondsSince1970 - 86400 * (2 + id));
        made.push_back(std::move(proposal));
    }
    return made;
}

// A package in the downloads as the planner proposes it: a file named by the installers rule.
void asDownloadedInstaller(CleanupProposal& proposal) {
    std::error_code error;
    // proposals() has made an empty folder at this path, and a file cannot be opened for writing
    // while a folder has its name. remove() takes away only an empty folder, so one with content
    // would stay.
    std::filesystem::remove(proposal.path, error);
    // These are the first bytes of a Debian package: the mark of an ar archive, then the name of
    // its first member, padded with spaces to 16 characters.
    std::ofstream(proposal.path) << "!<arch>\ndebian-binary   ";
    proposal.kind = ItemKind::file;
    proposal.fileCount = 1;
    proposal.title = "Downloaded installers";
    // The title is held in two places, and both have to say the same.
    proposal.classification.title = proposal.title;
    proposal.classification.ruleID = "mac.downloads-installers";
    proposal.classification.category = DataCategory::installer;
    proposal.classification.risk = RiskLevel::medium;
    proposal.classification.regeneration = RegenerationCost::redownload;
    proposal.classification.confidence = Confidence::medium;
    // Takes back whatever the fixture recommended: an installer is not preselected and has to be
    // confirmed by itself.
    proposal.autoSelectable = false;
    proposal.requiresIndividualConfirmation = true;
    proposal.risks = {"Has to be downloaded again when needed (network and time)."};
}

ScanRootRecord homeRoot(const std::string& home) {
    ScanRootRecord root;
    root.path = home;
    root.kind = ScanKind::fullHome;
    root.scannedAt = Date(ScreenModel::fixedNow.secondsSince1970 - 2 * 3600);
    return root;
}

std::unique_ptr<ScreenModelHost> host() {
    return std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
}

// An overview of a scanned home.
StorageOverview scannedHome(const std::string& home) {
    StorageOverview overview;
    overview.hasScanData = true;
    overview.scannedRoots = {homeRoot(home)};
    return overview;
}

} // namespace

std::unique_ptr<QWidget> buildCleanupNotScanned() {
    // Nothing is injected into this model, neither an overview nor proposals, and that is what
    // sets this state apart from the others.
    auto made = host();
    made->setScreen(new CleanupView(made->model(), CleanupLaunchPresets{}, noReveal));
    return made;
}

namespace {

// The recommended list after a scan; Clean up's own removal told, or every screen's outcome.
std::unique_ptr<QWidget> recommended(bool everyScreen) {
    auto made = host();
    const std::string home = made->model().removalPolicy().home();
    inject(made->model().index()).setOverview(scannedHome(home));
    inject(made->model().cleanup())
        .setModelNotice("You chose the built-in rules for cleanup decisions. They make "
                        "cautious suggestions, and only for well-known junk. An AI can be "
                        "chosen under Settings › AI.");
    {
        // Five of the six are recommended, 9.57 GB together; the installer is not. The lines below
        // reach the build output as index 1 and the installer as index 5, so a new entry in
        // between shifts them.
        auto listed = proposals(home, {
                                          {".cache/pip", "pip cache", 4'100'000'000,
                                           DataCategory::packageCache, RiskLevel::safe, true},
                                          {"Projects/kestrin/build", "Build output", 3'400'000'000,
                                           DataCategory::buildArtifact, RiskLevel::safe, true},
                                          {".cache/mozilla/firefox", "Firefox cache", 1'240'000'000,
                                           DataCategory::cache, RiskLevel::safe, true},
                                          {".cache/thumbnails", "Thumbnails", 610'000'000,
                                           DataCategory::cache, RiskLevel::safe, true},
                                          {".local/state/journal-export", "Old exported logs",
                                           220'000'000, DataCategory::log, RiskLevel::low, true},
                                          {"Downloads/installer.deb", "installer.deb", 140'000'000,
                                           DataCategory::installer, RiskLevel::medium, false},
                                      });
        listed[1].ownerName = "CMake";
        asDownloadedInstaller(listed[5]);
        inject(made->model().cleanup()).setProposals(std::move(listed));
    }
    if (everyScreen) {
        tellOutcomesOnEveryScreen(made->model(), home);
    } else {
        // A fixed text: the count and the size in it are not worked out from the proposals listed
        // above.
        made->model().outcomes().tell(ActionArea::cleanup,
                                      "Moved 3 items to the quarantine (1.84 GB).");
    }
    made->setScreen(new CleanupView(made->model(), CleanupLaunchPresets{}, noReveal));
    return made;
}

} // namespace

std::unique_ptr<QWidget> buildCleanupRecommended() {
    return recommended(false);
}

std::unique_ptr<QWidget> buildCleanupAmongOtherOutcomes() {
    return recommended(true);
}

std::unique_ptr<QWidget> buildCleanupLongNames() {
    auto made = host();
    const std::string home = made->model().removalPolicy().home();
    // Kept in a variable of its own because the fixture below points into it until proposals()
    // returns.
    const std::string relative = std::string(longFolderPath) + "/" + std::string(longFileName);
    inject(made->model().index()).setOverview(scannedHome(home));
    {
        // data() passes on no length, so longFileName has to end in a null character for the title
        // to be read correctly.
        auto listed =
            proposals(home, {
                                {relative.c_str(), longFileName.data(), 9'100'000'000,
                                 DataCategory::media, RiskLevel::medium, false},
                                {".cache/pip", "pip cache", 4'100'000'000,
                                 DataCategory::packageCache, RiskLevel::safe, true},
                                {".local/share/Steam/steamapps/shadercache", "Shader cache",
                                 2'300'000'000, DataCategory::cache, RiskLevel::low, true},
                                {"Downloads/installer.deb", "installer.deb", 140'000'000,
                                 DataCategory::installer, RiskLevel::medium, false},
                            });
        asDownloadedInstaller(listed[3]);
        listed[0].ownerName = std::string(longFolderPath);
        listed[0].risks = {"You lose \u201c" + std::string(longFileName) + "\u201d."};
        inject(made->model().cleanup()).setProposals(std::move(listed));
    }
    // Two of the four proposals are not recommended, among them the one with the long name that
    // this render is about. The filter for everything asks for them without a click.
    made->setScreen(new CleanupView(
        made->model(), CleanupLaunchPresets{CleanupFilter::everything, {}, std::nullopt},
        noReveal));
    return made;
}

std::unique_ptr<QWidget> buildCleanupYourCall() {
    auto made = host();
    const std::string home = made->model().removalPolicy().home();
    inject(made->model().index()).setOverview(scannedHome(home));
    inject(made->model().cleanup()).setDecidingModel("kestrin-small 2.1.0");
    // Six judged of six to judge means that the model has finished. The numbers are set by hand
    // and do not count the four proposals below.
    inject(made->model().cleanup()).setModelJudged(6);
    inject(made->model().cleanup()).setModelToJudge(6);
    {
        // The three that are not recommended get modelOffers below. The shader cache is
        // recommended and gets only a reason and a consequence, as the contrast among them.
        auto listed =
            proposals(home, {
                                {"Videos/screen-recordings", "Screen recordings", 7'800'000'000,
                                 DataCategory::media, RiskLevel::medium, false},
                                {".local/share/Steam/steamapps/shadercache", "Shader cache",
                                 2'300'000'000, DataCategory::cache, RiskLevel::low, true},
                                {".ollama/models/llama-old", "Old language model", 4'700'000'000,
                                 DataCategory::downloadedModel, RiskLevel::low, false},
                                {"Downloads/dataset-2024.zip", "dataset-2024.zip", 1'100'000'000,
                                 DataCategory::userDocument, RiskLevel::medium, false},
                            });
        for (auto& proposal : listed) {
            // Has to be the very name given to setDecidingModel above, so that the verdicts belong
            // to the model now deciding.
            proposal.modelVersion = "kestrin-small 2.1.0";
        }
        auto& recordings = listed[0];
        recordings.modelOffers = true;
        recordings.modelReason = "Screen recordings from last spring, none opened since.";
        recordings.modelConsequence = "You lose the recordings: Nothing else depends on them";
        listed[1].modelReason = "The game rebuilds its shaders on the next start.";
        listed[1].modelConsequence = "Nothing is lost: The first start is slower";
        // This is the proposal for a language model, not the application's model.
        auto& model = listed[2];
        model.modelOffers = true;
        model.modelReason = "A language model replaced by a newer version a month ago.";
        model.modelConsequence = "It can be downloaded again, about 4.7 GB";
        model.ownerName = "Ollama";
        auto& dataset = listed[3];
        dataset.modelOffers = true;
        dataset.modelReason = "An archive whose unpacked copy sits beside it.";
        dataset.modelConsequence = "Only the archive goes: the unpacked folder stays";
        // The references taken above point into the list, so every change has to be made before it
        // is moved away.
        inject(made->model().cleanup()).setProposals(std::move(listed));
    }
    made->setScreen(new CleanupView(
        made->model(), CleanupLaunchPresets{CleanupFilter::yourCall, {}, std::nullopt}, noReveal));
    return made;
}

// Switches a finished render to the filter for everything. The search looks at the descendants of
// root, not at root itself, so pass the host and not the view. With no view, no picker or no
// matching segment it throws.
void showEverything(QWidget& root) {
    auto* view = root.findChild<CleanupView*>();
    if (view != nullptr && view->filterPicker() != nullptr) {
        const SegmentedPicker& picker = *view->filterPicker();
        for (std::size_t index = 0; index < picker.count(); ++index) {
            QAbstractButton* segment = picker.segment(static_cast<int>(index));
            // Compares only the beginning, so that a segment with more text after the word, such
            // as a count, still matches.
            if (segment->text().startsWith(QStringLiteral("Everything"))) {
                // Goes through the button as a user's click would, so the view's own handling of
                // the filter runs.
                segment->click();
                return;
            }
        }
    }
    // A render of another state under this name would mislead whoever looks at it.
    throw std::logic_error("the Clean up screen shows no \u201cEverything\u201d segment");
}

} // namespace orvane::screens
