/*
 * Keeps a floating card in step with the running jobs and slides it in and out at the bottom of an
 * area. Model signals lead to refresh(), which derives the content, fills the labels, and then has
 * place() work out the resting rectangle. The geometry is set in applyPresence() alone, from that
 * rectangle and two animations: one for how far the card has come in, one for a change of size.
 * The content being empty or not decides whether the card belongs on screen, also after an
 * animation ends.
 */
#include "OrvaneApp/Views/Shell/ActivityStrip.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Motion.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace orvane {

using namespace design;

namespace {

// Room around the card for its shadow (radius 10, 3 down).
constexpr QMargins shadowRoom{10, 7, 10, 13};
constexpr double cornerRadius = 16;
// Serves as the duration of both animations and as the scale for setting a point in time within
// them, so the two uses must stay equal.
constexpr int motionMilliseconds = 200;

// Blends position and size separately, rounding to whole pixels. From x 100 to x 200 at 0.25 gives
// 125.
QRect between(const QRect& from, const QRect& to, double progress) {
    const auto mix = [progress](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * progress));
    };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
            mix(from.height(), to.height())};
}

} // namespace

ActivityStrip::ActivityStrip(AppModel& model, QWidget& area, QWidget* parent)
    : QWidget(parent), model_(model), area_(&area),
      refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("activityStrip"));
    // Informative only: clicks go through to the screen beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowRoom.left() + 14, shadowRoom.top() + 8,
                               shadowRoom.right() + 14, shadowRoom.bottom() + 8);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* spinner = new BusyLabel(QString(), this);
    spinner->setObjectName(QStringLiteral("stripSpinner"));
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    title_ = new TokenLabel(QString(), uiFont(12, QFont::Medium), Theme::ink, this);
    title_->setObjectName(QStringLiteral("stripTitle"));
    // The label's own text must not drive the layout: it may be cut, and sizeHint() measures the
    // full title instead. The label takes whatever width is left, down to its minimum of 60.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->setMinimumWidth(60);
    row->addWidget(title_, 1);
    detail_ = new TokenLabel(QString(), uiFont(12), Theme::inkSecondary, this);
    detail_->setObjectName(QStringLiteral("stripDetail"));
    row->addWidget(detail_);
    column->addLayout(row);
    bar_ = new ProgressBar(0.0, 4, this);
    bar_->setObjectName(QStringLiteral("stripBar"));
    column->addWidget(bar_);

    fade_ = new QGraphicsOpacityEffect(this);
    // The effect is switched on just while the card slides, because an enabled effect draws the
    // widget through an offscreen image.
    fade_->setEnabled(false);
    setGraphicsEffect(fade_);
    for (QVariantAnimation* animation : {&presence_, &resize_}) {
        animation->setDuration(motionMilliseconds);
        animation->setEasingCurve(easeOut());
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { applyPresence(); });
    }
    presence_.setStartValue(0.0);
    presence_.setEndValue(1.0);
    resize_.setStartValue(0.0);
    resize_.setEndValue(1.0);
    // Runs at the end of either direction. The content, not the direction, tells whether the card
    // has left and must be hidden.
    connect(&presence_, &QVariantAnimation::finished, this, [this] {
        fade_->setEnabled(false);
        if (!content_) {
            hide();
        }
    });

    // Lets eventFilter() see the area being resized or moved.
    area.installEventFilter(this);
    for (const auto change :
         {&CleanupRemovals::removalQueueDidChange, &CleanupRemovals::pathRemovalQueueDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    refresh_->follow(&model_.actionGate(), &ActionGate::activityDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::archiveJobDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::compressionJobDidChange);
    refresh();
}

bool ActivityStrip::animates() {
    return desktopAnimates();
}

// Measures the texts itself instead of asking the layout, which ignores the title's length. The
// title comes from the content, as the label may hold a cut version; the detail comes from its
// label, so refresh() must fill that before placing. With a spinner of 14, a title of 200 and a
// detail of 60, the width is 254, then 322, and 344 with the shadow room and the final 2.
QSize ActivityStrip::sizeHint() const {
    if (!content_) {
        return {0, 0};
    }
    const QFontMetrics titleMetrics(title_->font());
    const QFontMetrics detailMetrics(detail_->font());
    const int spinner = findChild<BusyLabel*>(QStringLiteral("stripSpinner"))->sizeHint().width();
    // Padding, spinner, spacing and title, then the detail after its spacing.
    int width =
        14 + spinner + 8 + titleMetrics.horizontalAdvance(toQString(content_->title)) + 14 + 4;
    if (content_->detail) {
        width += 8 + detailMetrics.horizontalAdvance(detail_->text());
    }
    int height = 8 + std::max(14, titleMetrics.height()) + 8;
    if (content_->fraction) {
        height += 6 + bar_->sizeHint().height();
    }
    return {width + shadowRoom.left() + shadowRoom.right() + 2,
            height + shadowRoom.top() + shadowRoom.bottom()};
}

void ActivityStrip::refresh() {
    const CleanupRemovals& removals = model_.removals();
    // Read before the content is replaced, since the difference between the two tells entering
    // from leaving.
    const bool wasShown = content_.has_value();
    const auto& archive = model_.jobs().archiveJob();
    const auto& compress = model_.jobs().compressionJob();
    const auto& activity = model_.actionGate().activity();
    content_ = activityStrip(archive, compress, activity,
                             removals.removalQueue().size() + removals.pathRemovalQueue().size());
    // Just the activity and the two working flags count as a change worth animating. A new
    // fraction or detail for the same job resizes the card at once.
    const Motion motion{activity, compress.working, archive.working};
    const bool moved = std::exchange(motion_, motion) != motion;
    if (!content_) {
        if (wasShown) {
            // Content has just gone, so the card starts to leave. On later refreshes without
            // content, a slide still running is left to finish; hiding then would cut it short.
            leave();
        } else if (presence_.state() != QAbstractAnimation::Running) {
            hide();
        }
        return;
    }
    const QString title = toQString(content_->title);
    title_->setText(title);
    title_->setToolTip(title);
    title_->setAccessibleName(title);
    detail_->setVisible(content_->detail.has_value());
    detail_->setText(toQString(content_->detail.value_or("")));
    bar_->setVisible(content_->fraction.has_value());
    bar_->setFraction(content_->fraction.value_or(0));
    setAccessibleName(title + (content_->detail ? QStringLiteral(", ") + detail_->text() : ""));
    updateGeometry();
    if (wasShown && moved && animates() && isVisible()) {
        // Taken before place() moves the card, so the change of size starts from what is on screen
        // now.
        movedFrom_ = geometry();
        resize_.stop();
        resize_.start();
    }
    place();
    // Entering comes after place(), because the slide needs the new resting rectangle.
    if (!wasShown) {
        enter();
    }
    raise();
    // The label was reset to the full title above. If the card's size did not change, no resize
    // event follows to cut it, so it is done here.
    elideTitle();
}

void ActivityStrip::enter() {
    show();
    if (!animates()) {
        presence_.stop();
        fade_->setEnabled(false);
        applyPresence();
        return;
    }
    // A strip still leaving comes back from where it is.
    const double from = presence_.state() == QAbstractAnimation::Running
                            ? presence_.currentValue().toDouble()
                            : 0.0;
    presence_.stop();
    presence_.setDirection(QAbstractAnimation::Forward);
    fade_->setEnabled(true);
    // Starting rewinds the animation, so the point it comes back from is set after.
    presence_.start();
    presence_.setCurrentTime(static_cast<int>(from * motionMilliseconds));
    applyPresence();
}

// Slides the card out by running the presence animation backwards; hiding is left to its finished
// handler. Without animation, or when the card is not visible, it hides at once.
void ActivityStrip::leave() {
    if (!animates() || !isVisible()) {
        presence_.stop();
        hide();
        return;
    }
    // A card at rest leaves from the full 200 ms. One caught 80 ms into its entrance turns back
    // from there and is gone after 80 ms.
    const int at = presence_.state() == QAbstractAnimation::Running ? presence_.currentTime()
                                                                    : motionMilliseconds;
    presence_.stop();
    presence_.setDirection(QAbstractAnimation::Backward);
    fade_->setEnabled(true);
    presence_.start();
    presence_.setCurrentTime(at);
}

void ActivityStrip::applyPresence() {
    // Outside a running animation the content decides: 1 in place, 0 out of sight.
    const double presence = presence_.state() == QAbstractAnimation::Running
                                ? presence_.currentValue().toDouble()
                                : (content_ ? 1.0 : 0.0);
    QRect shown = resting_;
    if (resize_.state() == QAbstractAnimation::Running) {
        shown = between(movedFrom_, resting_, resize_.currentValue().toDouble());
    }
    // Out of sight is just below the area's bottom edge, which clips it.
    const int travel = stripBottomMargin + shown.height();
    // Presence 1 gives no shift and 0 the full travel. With a margin of 20 and a height of 60 the
    // travel is 80, so presence 0.25 puts the card 60 below its place.
    setGeometry(shown.translated(0, static_cast<int>(std::lround((1 - presence) * travel))));
    fade_->setOpacity(presence);
}

// A running change of size alters the width from step to step, so the title is cut to fit each
// time.
void ActivityStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

// Cuts from the full title in the content, not from the label's text, so that letters come back
// when the card grows.
void ActivityStrip::elideTitle() {
    if (!content_) {
        return;
    }
    // Applies pending layout changes first; otherwise the title's width could still be the old
    // one.
    layout()->activate();
    // Cut in the middle, so that the start and the end of a long name stay readable.
    title_->setText(
        QFontMetrics(title_->font())
            .elidedText(toQString(content_->title), Qt::ElideMiddle, std::max(title_->width(), 0)));
}

void ActivityStrip::place() {
    // The guarded pointer is null once the area has been destroyed.
    if (!area_) {
        return;
    }
    // The card with its shadow room, so the card itself keeps the margins below and beside it.
    const QSize hint = sizeHint();
    // The shadow room is taken off so that the placement works on the visible card: a hint of 344
    // by 61 gives a card of 324 by 41.
    const QSize card(hint.width() - shadowRoom.left() - shadowRoom.right(),
                     hint.height() - shadowRoom.top() - shadowRoom.bottom());
    const QRect placed = stripPlacement(area_->size(), card);
    // The placement is relative to the area, so the area's position brings it into the shared
    // parent's coordinates. The shadow room then goes back on to give the widget's full rectangle.
    resting_ = placed.translated(area_->pos()).marginsAdded(shadowRoom);
    applyPresence();
}

// A move matters as well as a resize, since the resting rectangle includes the area's position.
// The event is passed on, so the area still handles it.
bool ActivityStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ActivityStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom));
    // A soft shadow: black at 10 % spread over the radius, 3 points down.
    for (int step = 10; step >= 1; step -= 3) {
        // The steps 10, 7, 4 and 1 paint four shapes, each smaller than the last, with an alpha of
        // 6 out of 255. They overlap towards the card, so the shadow is darkest at its edge.
        const QRectF spread = card.translated(0, 3).adjusted(-step, -step, step, step);
        painter.fillPath(roundedShape(spread, cornerRadius + step),
                         QColor(0, 0, 0, static_cast<int>(255 * 0.10 / 4)));
    }
    const QPainterPath shape = roundedShape(card, cornerRadius);
    // The window colour goes beneath the glass colour, so that any translucency in the latter
    // shows this colour and not the shadow.
    painter.fillPath(shape, palette().window().color());
    painter.fillPath(shape, Theme::glassStrong.resolve(*this));
    painter.setPen(QPen(Theme::glassOutline.resolve(*this), 0.5));
    painter.drawPath(shape);
}

} // namespace orvane
