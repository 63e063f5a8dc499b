// The Clean up screen over 5,000 proposals, on the GUI thread, offscreen: one frame of
// scrolling the page (the list is not rebuilt; the frame only repaints), one change of page
// (a rebuild that makes the 50 rows of the new page), and one change of the storage state
// that the list shows nothing of (a rebuild that keeps every row). The counter "rows made"
// counts the rows made per iteration, read from the rows' identities.
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupView.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <set>

namespace {

using orvane::CleanupLaunchPresets;
using orvane::CleanupProposal;
using orvane::CleanupView;
using orvane::DataCategory;
using orvane::ProposalRow;
using orvane::StorageState;
using orvane::screens::ScreenModel;

constexpr int proposalCount = 5000;

std::vector<CleanupProposal> proposals() {
    std::vector<CleanupProposal> made;
    for (int index = 0; index < proposalCount; ++index) {
        CleanupProposal proposal;
        proposal.id = "p" + std::to_string(100000 + index);
        proposal.path = "/nowhere/cache-" + std::to_string(index);
        proposal.displayPath = "~/.cache/cache-" + std::to_string(index);
        proposal.title = "Cache " + std::to_string(index);
        proposal.size.allocated = 1'000'000 + (index * 7919) % 900'000'000;
        proposal.size.estimatedReclaimable = proposal.size.allocated;
        proposal.classification.category =
            index % 3 == 0 ? DataCategory::cache
                           : (index % 3 == 1 ? DataCategory::log : DataCategory::buildArtifact);
        proposal.autoSelectable = index % 2 == 0;
        proposal.modelReason = "A cache the tool fills again when it needs it.";
        made.push_back(std::move(proposal));
    }
    return made;
}

struct Screen {
    Screen() {
        model.model().mutateStorage([](StorageState& state) {
            state.overview = orvane::StorageOverview();
            state.overview->hasScanData = true;
            state.proposals = proposals();
        });
        view = std::make_unique<CleanupView>(model.model(), CleanupLaunchPresets{1, {}, {}},
                                             [](const std::string&) {});
        view->resize(1300, 1000);
        view->show();
        QApplication::processEvents();
    }
    std::set<const ProposalRow*> rows() const {
        const auto shown = view->list().rows();
        return {shown.begin(), shown.end()};
    }
    static std::size_t made(const std::set<const ProposalRow*>& before,
                            const std::set<const ProposalRow*>& after) {
        std::size_t count = 0;
        for (const auto* row : after) {
            count += before.contains(row) ? 0 : 1;
        }
        return count;
    }

    ScreenModel model;
    std::unique_ptr<CleanupView> view;
};

void BM_ScrollFrame(benchmark::State& state) {
    Screen screen;
    auto* page = screen.view->findChild<QScrollArea*>();
    QScrollBar* bar = page->verticalScrollBar();
    QImage target(screen.view->size(), QImage::Format_ARGB32_Premultiplied);
    const auto before = screen.rows();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 40) % std::max(bar->maximum(), 1));
        QApplication::processEvents();
        screen.view->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows made"] = static_cast<double>(Screen::made(before, screen.rows()));
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_PageChange(benchmark::State& state) {
    Screen screen;
    std::size_t made = 0;
    int page = 0;
    for (auto _ : state) {
        const auto before = screen.rows();
        screen.view->setPage(++page % 100);
        QApplication::processEvents();
        made += Screen::made(before, screen.rows());
    }
    state.counters["rows made"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond);

void BM_UnrelatedStorageChange(benchmark::State& state) {
    Screen screen;
    std::size_t made = 0;
    int round = 0;
    for (auto _ : state) {
        const auto before = screen.rows();
        screen.model.model().mutateStorage(
            [&round](StorageState& storage) { storage.blockerCheck = ++round; });
        QApplication::processEvents();
        made += Screen::made(before, screen.rows());
    }
    state.counters["rows made"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnrelatedStorageChange)->Unit(benchmark::kMillisecond);

} // namespace
