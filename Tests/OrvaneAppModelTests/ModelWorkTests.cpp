#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "StorageModelSupport.hpp"

#include <QSignalSpy>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::testing {
namespace {

using ModelWork = StorageModelTest;

// The areas' work counts as the model's: waiting for the model's work by its count alone (the
// pool the work runs on is not given to the wait) finds what each area started applied.
TEST_F(ModelWork, FinishingTheModelsWorkFinishesWhatItsAreasStarted) {
    openedModel();
    model().setStorageWorkPool(&held.pool);
    QSignalSpy declines(&model().jobs(), &JobsModel::compressionJobDidChange);
    // A refresh that the quarantine's restore sets off may empty the results again.
    bool searched = false;
    QObject::connect(&model().index(), &IndexModel::searchResultsDidChange,
                     [&] { searched = searched || model().index().searchResults().has_value(); });
    const struct {
        const char* area;
        std::function<void()> start;
        std::function<bool()> applied;
    } cases[] = {
        {"apps", [&] { model().apps().loadGraph(true); },
         [&] { return model().apps().graph() != nullptr && !model().apps().graphLoading(); }},
        {"jobs", [&] { model().jobs().loadCompressionDeclines(); },
         [&] { return declines.count() > 0; }},
        {"quarantine", [&] { model().quarantine().restore({404}); },
         [&] { return model().quarantine().restoring().empty(); }},
        {"index", [&] { model().index().searchIndex("notes", false); }, [&] { return searched; }},
        {"cleanup", [&] { model().cleanupTools().measureToolCleanups(true); },
         [&] { return !model().cleanupTools().toolReclaimLoading(); }},
    };
    for (const auto& work : cases) {
        work.start();
        EXPECT_FALSE(work.applied()) << work.area << ": held back until the pool is let go";
    }
    held.release();
    finishOwnedWork(model(), {QThreadPool::globalInstance()});
    for (const auto& work : cases) {
        EXPECT_TRUE(work.applied()) << work.area;
    }
}

} // namespace
} // namespace orvane::testing
