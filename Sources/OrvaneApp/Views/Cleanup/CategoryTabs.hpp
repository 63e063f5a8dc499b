#pragma once
// The strip of capsule tabs above the proposal rows: "All", then one tab per category the list
// holds, each with the disk space of its proposals. Pressing a tab hands its category (none
// for "All") to the list, also when it is already on. The strip scrolls sideways when it is
// wider than the list; when it first comes on screen it centres the chosen tab. It keeps no
// choice of its own: the list gives it everything through `setContent`, and the scroll
// position survives every new content.

#include "OrvaneCore/Records/DataCategory.hpp"

#include <QScrollArea>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace orvane {

namespace design {
class FlowLayout;
}

class CategoryTabs : public QScrollArea {
    Q_OBJECT

public:
    struct Content {
        std::vector<DataCategory> order;
        std::int64_t total = 0;
        std::int64_t count = 0;
        std::function<std::int64_t(DataCategory)> groupTotal;
        std::function<std::int64_t(DataCategory)> groupCount;
        std::optional<DataCategory> selected;
    };

    CategoryTabs(Content content, std::function<void(std::optional<DataCategory>)> select,
                 QWidget* parent = nullptr);

    void setContent(Content content);

    // The tabs in order, "All" first.
    const std::vector<QAbstractButton*>& tabs() const { return tabs_; }
    // The tab of `category` (none: "All"); null when it has none.
    QAbstractButton* tab(std::optional<DataCategory> category) const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Tab;
    void centreSelected();
    void fitHeight();

    Content content_;
    std::function<void(std::optional<DataCategory>)> select_;
    design::FlowLayout* row_;
    std::vector<QAbstractButton*> tabs_;
    std::vector<std::optional<DataCategory>> tabCategories_;
    bool centred_ = false;
};

} // namespace orvane
