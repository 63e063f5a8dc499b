#pragma once
// The first card of the Home screen: the start-up volume's free space in large type with its
// size, one sentence on where things stand, the last scan with the scan link, the button that
// leads on (review the recommended items, see what is the user's call, or scan), and the disk
// bar with the bracket over the space a recommended cleanup would free and its legend.
// Built from the model's state of one moment; the Home screen builds it again on a change.

#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Views/Home/DiskHeroText.hpp"

namespace orvane {

class AppModel;

class DiskHero : public design::GlassSurface {
    Q_OBJECT

public:
    DiskHero(AppModel& model, const DiskHeroFigures& figures, QWidget* parent = nullptr);

private:
    QWidget* makeTrailing(const app::CleanupTotals& totals, bool scanning);
    QWidget* makeLegend(const DiskHeroFigures& figures);

    AppModel& model_;
};

} // namespace orvane
