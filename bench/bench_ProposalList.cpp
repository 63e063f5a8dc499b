// The Clean up screen over 5,000 proposals, on the GUI thread, offscreen: one frame of
// scrolling the page (the list is not rebuilt; the frame only repaints, once), one change of page
// (a rebuild that shows the 50 proposals of the new page in the rows, laid out and painted), and
// one change of the storage state that the list shows nothing of (a rebuild that keeps every
// row). The counter "rows made" counts the rows made per iteration, read from the rows'
// identities. CPU time is the whole process's: Qt's raster engine hands large fills to threads
// of its own.
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupView.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <set>

namespace {

using orvane::CleanupLaunchPresets;
using orvane::CleanupProposal;
using orvane::CleanupView;
using orvane::DataCategory;
using orvane::ProposalRow;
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
        orvane::StorageOverview overview;
        overview.hasScanData = true;
        inject(model.model().index()).setOverview(overview);
        inject(model.model().cleanup()).setProposals(proposals());
        view = std::make_unique<CleanupView>(model.model(), CleanupLaunchPresets{1, {}, {}},
                                             [](const std::string&) {});
        // As in the window: the screen lies on the backdrop its glass shows frosted.
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view.get());
        backdrop.resize(1300, 1000);
        backdrop.show();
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
    orvane::design::WindowBackdrop backdrop{orvane::design::Theme::signal};
    std::unique_ptr<CleanupView> view;
};

// Counts the paint events of the widget it filters, so that a frame is known to be painted.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    std::size_t count = 0;
};

void BM_ScrollFrame(benchmark::State& state) {
    Screen screen;
    auto* page = screen.view->findChild<QScrollArea*>();
    QScrollBar* bar = page->verticalScrollBar();
    PaintCounter painted;
    page->viewport()->installEventFilter(&painted);
    const auto before = screen.rows();
    int step = 0;
    for (auto _ : state) {
        // A frame is the window's repaint after the scroll, as a screen would show it.
        bar->setValue((step++ * 40) % std::max(bar->maximum(), 1));
        QApplication::processEvents();
    }
    state.counters["rows made"] = static_cast<double>(Screen::made(before, screen.rows()));
    state.counters["viewport paints"] =
        benchmark::Counter(static_cast<double>(painted.count), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_UnrelatedStorageChange(benchmark::State& state) {
    Screen screen;
    std::size_t made = 0;
    int round = 0;
    for (auto _ : state) {
        const auto before = screen.rows();
        inject(screen.model.model().removals()).setBlockerCheck(++round);
        QApplication::processEvents();
        made += Screen::made(before, screen.rows());
    }
    state.counters["rows made"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnrelatedStorageChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
