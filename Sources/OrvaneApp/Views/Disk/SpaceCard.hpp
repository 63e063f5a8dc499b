#pragma once
// The Disk screen's "Where the space goes" card: one bar over the whole volume (the largest
// categories of the last scan, everything else, and free space), a legend with the bytes of
// each part and what the offered clean-up would free, and notes on what the scan did not see
// and on space that deleting does not free at once. A category's legend entry opens its sheet.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Views/Disk/SpaceCardRules.hpp"
#include "OrvaneStorage/Service/StorageOverview.hpp"

#include <QAbstractButton>
#include <functional>
#include <vector>

namespace orvane {

class AppModel;

// The stacked bar of the card.
class SpaceBar : public QWidget {
    Q_OBJECT

public:
    explicit SpaceBar(SpaceCardFigures figures, QWidget* parent = nullptr);
    const SpaceCardFigures& figures() const { return figures_; }
    QSize sizeHint() const override { return {400, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    SpaceCardFigures figures_;
};

// One legend entry: swatch and title, bytes, and what can go; a button for a category.
class SpaceLegendItem : public QAbstractButton {
    Q_OBJECT

public:
    SpaceLegendItem(design::DynamicColour colour, const QString& title, std::int64_t bytes,
                    std::int64_t canGo, bool outlined, QWidget* parent = nullptr);
    QString canGoText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}
};

class SpaceCard : public design::Card {
    Q_OBJECT

public:
    // `open` is called with the category whose legend entry was clicked.
    SpaceCard(AppModel& model, const StorageOverview& overview,
              std::function<void(DataCategory)> open, QWidget* parent = nullptr);

    SpaceBar& bar() const { return *bar_; }
    // In order: the shown categories, then "Everything else" when there is a rest, then "Free".
    const std::vector<SpaceLegendItem*>& legend() const { return legend_; }

private:
    SpaceBar* bar_;
    std::vector<SpaceLegendItem*> legend_;
};

} // namespace orvane
