#pragma once
// The head of a page: a large title, an optional explanatory subtitle that wraps within 720
// pixels and is never cut short, and the page's main controls at the right, level with the
// title.

#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace orvane::design {

class TokenLabel;

class PageHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int subtitleWidth = 720;

    explicit PageHeader(const QString& title, std::optional<QString> subtitle = std::nullopt,
                        QWidget* parent = nullptr);

    // Where the trailing controls go, right to left from the page's edge.
    QHBoxLayout& trailing() { return *trailing_; }

    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* subtitleLabel() const { return subtitle_; }

private:
    TokenLabel* title_;
    TokenLabel* subtitle_ = nullptr;
    QHBoxLayout* trailing_;
};

} // namespace orvane::design
