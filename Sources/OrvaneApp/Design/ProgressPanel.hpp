#pragma once
// The progress card of a running job: a pulsing symbol, the title with up to two lines of
// detail, an optional large figure and a trailing view, over a progress bar, on glass.

#include "OrvaneApp/Design/GlassSurface.hpp"

#include <optional>

class QLabel;

namespace orvane::design {

class ProgressBar;
class TokenLabel;

class ProgressPanel : public GlassSurface {
    Q_OBJECT

public:
    struct Content {
        QString title;
        std::optional<QString> detail;
        std::optional<QString> subdetail;
        // Absent means indeterminate.
        std::optional<double> fraction;
        std::optional<QString> figure;
    };

    // `trailing` (may be null) is placed at the right end of the first row and owned by the panel.
    ProgressPanel(Content content, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setContent(const Content& content);
    ProgressBar* bar() const { return bar_; }
    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* detailLabel() const { return detail_; }
    TokenLabel* subdetailLabel() const { return subdetail_; }
    TokenLabel* figureLabel() const { return figure_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideSubdetail();

    Content content_;
    TokenLabel* title_;
    TokenLabel* detail_;
    TokenLabel* subdetail_;
    TokenLabel* figure_;
    ProgressBar* bar_;
};

} // namespace orvane::design
