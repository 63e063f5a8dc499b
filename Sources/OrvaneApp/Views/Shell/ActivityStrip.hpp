#pragma once
// The small floating card that tells, over every screen, which long job runs: an archive job,
// a compression job (or its undo), or another storage action with the removals waiting behind
// it. Purely informative: it takes no clicks (they reach the screen beneath) and disappears by
// itself when nothing runs. It places itself centred above the bottom edge of the area it
// floats over, again whenever that area changes size.

#include "OrvaneApp/Views/Shell/ActivityStripText.hpp"

#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>
#include <tuple>

class QGraphicsOpacityEffect;

namespace orvane {

class AppModel;
class RefreshScheduler;

namespace design {
class ProgressBar;
class TokenLabel;
} // namespace design

class ActivityStrip : public QWidget {
    Q_OBJECT

public:
    // Floats over `area`, a sibling under the same parent (the strip stays above it).
    ActivityStrip(AppModel& model, QWidget& area, QWidget* parent);

    const std::optional<StripContent>& content() const { return content_; }
    design::TokenLabel* titleLabel() const { return title_; }
    design::TokenLabel* detailLabel() const { return detail_; }
    design::ProgressBar* bar() const { return bar_; }
    // Whether it moves in, out or to a new size with an animation: only where the desktop
    // animates its own controls.
    static bool animates();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a change of which animates the whole strip.
    using Motion = std::tuple<std::optional<std::string>, bool, bool>;

    void refresh();
    void place();
    void elideTitle();
    // The geometry for how far in it has come (0 out of sight below, 1 in place).
    void applyPresence();
    void enter();
    void leave();

    AppModel& model_;
    QPointer<QWidget> area_;
    RefreshScheduler* refresh_;
    std::optional<StripContent> content_;
    Motion motion_;
    // Where it rests, and where a change of size started from.
    QRect resting_;
    QRect movedFrom_;
    QVariantAnimation presence_;
    QVariantAnimation resize_;
    QGraphicsOpacityEffect* fade_;
    design::TokenLabel* title_;
    design::TokenLabel* detail_;
    design::ProgressBar* bar_;
};

} // namespace orvane
