/*
 * Paints a capsule with a row of checkable buttons on it and keeps their checked state equal to
 * `current_`. A click travels from the segment to `chosen` without changing the choice; the
 * listener answers with `setCurrent`, which moves the highlight and emits nothing, so the two
 * cannot loop.
 */
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace orvane {

using namespace design;

namespace {
constexpr double inset = 2;
constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 5;
} // namespace

class SegmentedPicker::Segment : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setFont(uiFont(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        PointerOnHover::attach(*this);
    }
    // The padding is added on both sides and the result rounded up so that text is not clipped:
    // text 40.3 wide and 14.5 high gives 40.3 + 24 = 64.3, so 65, by 14.5 + 10 = 24.5, so 25.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {
            static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.fillPath(capsuleShape(QRectF(rect())), Theme::selection.resolve(*this));
        }
        painter.setPen((isChecked() ? Theme::ink : Theme::inkSecondary).resolve(*this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

SegmentedPicker::SegmentedPicker(const QString& accessibleLabel, const std::vector<QString>& labels,
                                 QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(accessibleLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(inset), static_cast<int>(inset),
                            static_cast<int>(inset), static_cast<int>(inset));
    row->setSpacing(0);
    for (std::size_t index = 0; index < labels.size(); ++index) {
        auto* segment = new Segment(labels[index], this);
        segment->setObjectName(QStringLiteral("segment-%1").arg(index));
        row->addWidget(segment);
        segments_.push_back(segment);
        // A checkable button has already toggled itself when `clicked` arrives, so without the
        // reset a click on the chosen segment would leave none checked.
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            // The screen decides; until it does, the shown choice stays.
            setCurrent(current_);
            Q_EMIT chosen(static_cast<int>(index));
        });
    }
    setCurrent(0);
}

// Goes as far as the shorter of the two lists: extra labels are ignored, and segments without a
// new label keep their old one.
void SegmentedPicker::setLabels(const std::vector<QString>& labels) {
    for (std::size_t index = 0; index < segments_.size() && index < labels.size(); ++index) {
        if (segments_[index]->text() != labels[index]) {
            segments_[index]->setText(labels[index]);
            segments_[index]->updateGeometry();
        }
    }
}

// The index is not checked against the count: one outside the range, such as -1, leaves no segment
// checked.
void SegmentedPicker::setCurrent(int index) {
    current_ = index;
    for (std::size_t each = 0; each < segments_.size(); ++each) {
        segments_[each]->setChecked(static_cast<int>(each) == index);
    }
}

// `at` throws `std::out_of_range` for a bad index; a negative one becomes a huge unsigned value
// and throws too.
QAbstractButton* SegmentedPicker::segment(int index) const {
    return segments_.at(static_cast<std::size_t>(index));
}

// A parent paints before its children, so this lies behind the segments, and the layout's margin
// leaves a rim of it around the chosen one.
void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsuleShape(QRectF(rect())), Theme::well.resolve(*this));
}

} // namespace orvane
