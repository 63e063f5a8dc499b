#pragma once
// The bar above the proposal list that offers to remove every recommended item at once: how
// many there are and what they would free, where they go first, and the "Delete all
// recommended…" key, which the screen answers by selecting them and opening the review.

#include "OrvaneApp/Design/GlassSurface.hpp"

#include <cstdint>
#include <functional>

namespace orvane {

namespace design {
class BusyLabel;
class KeycapButton;
class TokenLabel;
} // namespace design

class RecommendedBar : public design::GlassSurface {
    Q_OBJECT

public:
    struct Content {
        std::size_t count = 0;
        std::int64_t estimatedReclaimable = 0;
        bool quarantineEnabled = true;
        // The list is being built or a cleanup action runs: the indicator shows.
        bool busy = false;
        // A cleanup action runs: the key is disabled.
        bool working = false;
    };

    RecommendedBar(std::function<void()> deleteAll, QWidget* parent = nullptr);

    void setContent(const Content& content);

    design::TokenLabel* lineLabel() const { return line_; }
    design::TokenLabel* noteLabel() const { return note_; }
    design::KeycapButton* deleteAllButton() const { return deleteAll_; }
    design::BusyLabel* indicator() const { return indicator_; }

private:
    design::TokenLabel* line_;
    design::TokenLabel* note_;
    design::BusyLabel* indicator_;
    design::KeycapButton* deleteAll_;
};

} // namespace orvane
