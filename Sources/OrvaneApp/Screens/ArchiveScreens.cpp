/*
 * Builds the archive job window from injected job state, and the archive window from a document
 * opened on a file written for the render. For the latter the order matters: the file is written,
 * the document opened on it, its background loading drained, and only then is a stage or selection
 * forced, since a late load could replace it. The view comes last and takes ownership of the
 * document.
 */
#include "OrvaneApp/Screens/ArchiveScreens.hpp"

#include "OrvaneApp/Model/Jobs/ArchiveDocument.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Archive/ArchiveJobView.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindowView.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"

#include <QCoreApplication>
#include <QThreadPool>
#include <filesystem>
#include <fstream>

namespace orvane::screens {

namespace {

void noReveal(const std::string&) {}

// A folder of photographs and notes in the render's home, packed into Trip.zrk beside it.
std::string packTrip(const std::string& home) {
    const auto trip = std::filesystem::path(home) / "Pictures" / "Trip";
    std::filesystem::create_directories(trip / "Day 1");
    std::filesystem::create_directories(trip / "Day 2");
    // Each file is one repeated letter, so its size is exact: Day 1 holds 180,000 + 140,000 =
    // 320,000 bytes.
    std::ofstream(trip / "Day 1" / "harbour.jpg") << std::string(180'000, 'h');
    std::ofstream(trip / "Day 1" / "market.jpg") << std::string(140'000, 'm');
    std::ofstream(trip / "Day 2" / "ridge.jpg") << std::string(220'000, 'r');
    std::ofstream(trip / "notes.txt") << std::string(4'000, 'n');
    return ZrkArchive::create(trip.string(), home, nullptr, {}, "render").archive;
}

// Lets the document's table of contents load, so that the stage set next stays.
void settleLoading() {
    // Waiting finishes the work in the pool, and sending posted events delivers its results to
    // this thread. A delivery may start more work, hence several rounds; the fixed count keeps the
    // loop from running forever.
    for (int round = 0; round < 8; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

std::unique_ptr<QWidget> buildArchiveJob(ArchiveJobState state) {
    auto made = std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
    inject(made->model().jobs()).mutateArchiveJob([state](ArchiveState& archive) {
        if (state == ArchiveJobState::running) {
            archive.working = true;
            archive.current = "Trip";
            archive.index = 1;
            archive.count = 3;
            archive.phase = ZrkArchive::Phase::writing;
            archive.done = 412'000'000;
            archive.total = 1'180'000'000;
        } else {
            // The job's own sentence for two items archived and one held open.
            archive.details = {"Old project: an application holds files in it open."};
            // The details are set first because their number, here 1, goes into the sentence. The
            // items' first figures add up to 1,180,000,000, the same total the running state
            // shows.
            archive.message = ArchiveJobText::finalMessage(
                {{"Trip", "Trip.zrk", 840'000'000, 590'000'000, true},
                 {"Scans", "Scans.zrk", 340'000'000, 230'000'000, true}},
                false, archive.details.size());
        }
    });
    made->setScreen(new ArchiveJobView(
        made->model().jobs(), [] {}, [](const std::string&, const RevealTold&) {}));
    return made;
}

std::unique_ptr<QWidget> buildArchiveWindow(ArchiveWindowState state) {
    auto made = std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
    const std::string home = made->model().removalPolicy().home();
    // The failed render packs nothing: its path gets a few bytes of text below, before the
    // document opens it.
    const std::string archive =
        state == ArchiveWindowState::failed ? home + "/Broken.zrk" : packTrip(home);
    if (state == ArchiveWindowState::failed) {
        std::ofstream(archive) << "not an archive";
    }
    auto* document = new ArchiveDocument(archive, &made->model());
    // Loading is the one state that must not wait, or its contents would arrive before the render.
    // The failed state does wait, as no stage is set for it and it relies on the document's own
    // reading of the bad file.
    if (state != ArchiveWindowState::loading) {
        settleLoading();
    }
    switch (state) {
    case ArchiveWindowState::loading:
    case ArchiveWindowState::ready:
    case ArchiveWindowState::failed:
        break;
    case ArchiveWindowState::working:
        document->setSelection({"Trip/Day 1"});
        // The total is the size of the selected Day 1, so the progress stands at 120,000 / 320,000
        // = 37.5%.
        document->setStage(ArchiveStage::Working{ZrkArchive::Phase::extracting, 120'000, 320'000});
        break;
    case ArchiveWindowState::finished:
        // The last value goes with the sentence: false here, where the archive stays, and true in
        // the next case, where it was deleted.
        document->setStage(ArchiveStage::Finished{
            "2 items are back next to the archive, in “Trip”; the archive stays.",
            home + "/Pictures/Trip", false});
        break;
    case ArchiveWindowState::extracted:
        document->setStage(ArchiveStage::Finished{
            "“Trip” is back where the archive was, and the archive was deleted.",
            home + "/Pictures/Trip", true});
        break;
    }
    if (state == ArchiveWindowState::ready) {
        document->setSelection({"Trip/Day 1", "Trip/notes.txt"});
    }
    auto* view = new ArchiveWindowView(
        *document, home, [] {}, noReveal);
    // The document has no owner until now. As a child of the view it is deleted after the view's
    // own destructor has run, so the reference the view was given holds until then.
    document->setParent(view);
    made->setScreen(view);
    return made;
}

} // namespace orvane::screens
