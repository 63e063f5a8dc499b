#pragma once
// The internal drive's health: the verdict in the header, the rated life used as a meter, the
// drive's own figures and, for a drive without a verdict, the report's note.

#include "OrvaneApp/Design/Card.hpp"

namespace orvane {

class AppModel;
class CardHeader;

class DriveCard : public design::Card {
    Q_OBJECT

public:
    explicit DriveCard(AppModel& model, QWidget* parent = nullptr);

    CardHeader* header() const { return header_; }

private:
    void rebuild();

    AppModel& model_;
    QWidget* body_;
    CardHeader* header_ = nullptr;
};

} // namespace orvane
