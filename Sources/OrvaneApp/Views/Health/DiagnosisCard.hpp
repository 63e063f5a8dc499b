#pragma once
// One heat diagnosis: what was measured, the explanations the measurements make likely or
// unlikely (most likely first), and what this computer cannot measure. A plain view over the
// diagnosis it is given.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneMetrics/Diagnosis/Diagnosis.hpp"

namespace orvane {

class DiagnosisCard : public design::Card {
    Q_OBJECT

public:
    explicit DiagnosisCard(const Diagnosis& diagnosis, QWidget* parent = nullptr);
};

} // namespace orvane
