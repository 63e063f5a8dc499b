#pragma once
// The reasons behind a classification or an alert: one row per piece of evidence, in order,
// with the kind's label in a column 84 pixels wide and the evidence's own text (selectable)
// beside it. With no evidence it draws nothing.

#include "OrvaneCore/Records/Evidence.hpp"

#include <QWidget>
#include <vector>

namespace orvane::design {

class EvidenceList : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelWidth = 84;

    explicit EvidenceList(const std::vector<Evidence>& evidence, QWidget* parent = nullptr);
};

} // namespace orvane::design
