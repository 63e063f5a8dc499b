/*
 * Fills one model with finished outcomes under several action areas, some told to the outcome log
 * and others left as the closing message of an archive or compression job, so that a screen built
 * on it has its own to pick out.
 */
#include "OrvaneApp/Screens/OutcomesOnEveryScreen.hpp"

#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

namespace orvane::screens {

void tellOutcomesOnEveryScreen(AppModel& model, const std::string& home) {
    OutcomeLog& outcomes = model.outcomes();
    outcomes.tell(ActionArea::disk, RemovalText::pathsMoved("old-renders", 1, 2'300'000'000));
    outcomes.tell(ActionArea::quarantine, RemovalText::restored(1, 1, 0));
    outcomes.tell(ActionArea::apps, "Leftover of Sync: 1 item moved to quarantine.");
    outcomes.tell(ActionArea::cleanup, "Moved 3 items to the quarantine (1.84 GB).");
    // A job's outcome lives in the job's state, where askedIn names the area that asked; home is
    // captured by value, so the callback holds its own copy.
    inject(model.jobs()).mutateArchiveJob([home](ArchiveState& archive) {
        archive.message = "Archived \u201cthesis-2019\u201d: 2.10 GB into 1.24 GB.";
        archive.lastArchive = home + "/Documents/thesis-2019.zrk";
        archive.askedIn = ActionArea::disk;
    });
    inject(model.jobs()).mutateCompressionJob([](CompressState& compress) {
        compress.message = "Nothing was compressed: 1 file could not be (details below).";
        compress.details = {"~/Videos/holiday.mkv: it is open in mpv."};
        compress.outcome = OutcomeKind::notDone;
        compress.askedIn = ActionArea::cleanup;
    });
}

} // namespace orvane::screens
