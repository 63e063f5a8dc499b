#pragma once
// The capsule that marks a storage item's risk: the level's symbol and label in its colour.

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"

#include <QWidget>

namespace orvane::design {

class RiskBadge : public QWidget {
    Q_OBJECT

public:
    struct Look {
        const char* symbol;
        DynamicColour colour;
    };

    explicit RiskBadge(RiskLevel risk, QWidget* parent = nullptr);

    static Look look(RiskLevel risk);
    RiskLevel risk() const { return risk_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RiskLevel risk_;
};

} // namespace orvane::design
