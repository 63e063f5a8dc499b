#pragma once
// The Disk screen's explanation of the "System Data" figure of the system's settings: what the
// volume reports as used, what the scan attributed to files, what is left unattributed, and one
// line for each known reason for the rest. Shows only; offers no actions.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneStorage/Service/SystemDataExplanation.hpp"

namespace orvane {

class SystemDataCard : public design::Card {
    Q_OBJECT

public:
    explicit SystemDataCard(const SystemDataExplanation& explanation, QWidget* parent = nullptr);
};

} // namespace orvane
