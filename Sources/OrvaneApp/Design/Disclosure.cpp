/*
 * Shows a clickable header and, below it, content that a builder supplies on the first opening. A
 * click reaches `toggle`, which flips the state, shows or hides the content at once and animates
 * the chevron's angle. The animation writes the angle into the section and repaints the header,
 * which reads it back through its owner.
 */
#include "OrvaneApp/Design/Disclosure.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double chevronSize = 9;
constexpr double headerSpacing = 5;
constexpr int turnDuration = 150;

QFont titleFont() {
    return uiFont(11.5, QFont::Medium);
}

} // namespace

// The header: chevron and title, the whole row one hit area, gaps included.
class Disclosure::Header : public QAbstractButton {
public:
    // The owner is kept by reference; the header is its child and so does not outlive it.
    Header(const Disclosure& owner, const QString& title, QWidget* parent)
        : QAbstractButton(parent), owner_(owner) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(titleFont());
        return QSizeF(std::ceil(chevronSize + headerSpacing + metrics.horizontalAdvance(text())),
                      std::ceil(metrics.height()))
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = Theme::inkSecondary.resolve(*this);
        const QPointF centre(chevronSize / 2, height() / 2.0);
        painter.save();
        // Moving the origin to the chevron's centre first makes it turn on the spot instead of
        // around the widget's corner.
        painter.translate(centre);
        painter.rotate(owner_.chevronAngle());
        SymbolCatalog::paint(painter,
                             QRectF(-chevronSize / 2, -chevronSize / 2, chevronSize, chevronSize),
                             u"chevron.right", colour);
        // Without this the title would be drawn rotated as well.
        painter.restore();
        painter.setFont(titleFont());
        painter.setPen(colour);
        painter.drawText(QRectF(chevronSize + headerSpacing, 0, width(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    const Disclosure& owner_;
};

Disclosure::Disclosure(QString title, ContentBuilder content, QWidget* parent)
    : QWidget(parent), build_(std::move(content)), header_(new Header(*this, title, this)),
      turn_(new QVariantAnimation(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Left alignment keeps the header at its own width, so the empty space beside it does not
    // react to clicks.
    column->addWidget(header_, 0, Qt::AlignLeft);
    turn_->setDuration(turnDuration);
    turn_->setEasingCurve(QEasingCurve::OutCubic);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        header_->update();
    });
    connect(header_, &QAbstractButton::clicked, this, &Disclosure::toggle);
}

QAbstractButton* Disclosure::header() const {
    return header_;
}

void Disclosure::toggle() {
    open_ = !open_;
    // Once built, the content is only hidden and shown, so it keeps its state while closed. With
    // an empty builder just the chevron turns.
    if (open_ && !content_ && build_) {
        content_ = build_(this);
        layout()->addWidget(content_);
    }
    if (content_) {
        // A child added to a window already on screen stays hidden until it is shown explicitly.
        content_->setVisible(open_);
    }
    turn_->stop();
    // Starting from the current angle lets a second click halfway turn the chevron back without a
    // jump: at 40 degrees it goes from 40 to 0.
    turn_->setStartValue(angle_);
    turn_->setEndValue(open_ ? 90.0 : 0.0);
    turn_->start();
}

} // namespace orvane::design
