#pragma once
// The temperature sensors: one summary per group, or every sensor hottest first, switched by
// the link at the card's top. Which form shows lasts as long as the screen.

#include "OrvaneApp/Design/Card.hpp"

namespace orvane {

class AppModel;

namespace design {
class LinkButton;
}

class SensorsCard : public design::Card {
    Q_OBJECT

public:
    explicit SensorsCard(AppModel& model, QWidget* parent = nullptr);

    bool showingAll() const { return showAll_; }
    design::LinkButton* toggle() const { return toggle_; }

private:
    void rebuild();

    AppModel& model_;
    bool showAll_ = false;
    design::LinkButton* toggle_;
    QWidget* body_;
};

} // namespace orvane
