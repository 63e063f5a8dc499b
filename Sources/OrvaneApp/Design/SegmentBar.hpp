#pragma once
// A total broken into coloured shares: a stacked bar (hidden from assistive technologies, each
// share with its tooltip) above a wrapping legend whose entries are announced once each.

#include "OrvaneApp/Design/Theme.hpp"

#include <QUuid>
#include <QWidget>
#include <vector>

namespace orvane::design {

class SegmentBar : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        // Fresh for every segment, so two segments never share an identity.
        QUuid id = QUuid::createUuid();
        QString label;
        // Zero or more, in a unit common to the bar's segments.
        double value = 0;
        DynamicColour colour;
        // The value as display text ("12 GB").
        QString detail;
    };

    SegmentBar(std::vector<Segment> segments, double height, QWidget* parent = nullptr);

    const std::vector<Segment>& segments() const { return segments_; }
    // The painted bar and the legend entries (one per segment, in order).
    QWidget* bar() const;
    const std::vector<QWidget*>& legendEntries() const { return legendEntries_; }
    // The width of each segment in the bar as it is now.
    std::vector<double> segmentWidths() const;
    // "label: detail" of the segment under `point` of the bar, or empty.
    QString toolTipAt(QPointF point) const;

private:
    class Bar;
    std::vector<Segment> segments_;
    Bar* bar_;
    std::vector<QWidget*> legendEntries_;
};

} // namespace orvane::design
