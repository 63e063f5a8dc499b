#pragma once
// The small floating card that tells, over every screen, which long job runs: an archive job,
// a compression job (or its undo), or another storage action with the removals waiting behind
// it. Purely informative: it takes no clicks (they reach the screen beneath) and disappears by
// itself when nothing runs. It places itself centred above the bottom edge of the area it
// floats over, again whenever that area changes size.

#include "OrvaneApp/Views/Shell/ActivityStripText.hpp"

#include <QPointer>
#include <QWidget>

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void elideTitle();

    AppModel& model_;
    QPointer<QWidget> area_;
    RefreshScheduler* refresh_;
    std::optional<StripContent> content_;
    design::TokenLabel* title_;
    design::TokenLabel* detail_;
    design::ProgressBar* bar_;
};

} // namespace orvane
