#pragma once
// The one way a screen says that something is unsupported, needs a permission, has nothing to
// show, is worth knowing or needs attention: a tinted rounded panel with the kind's symbol, a
// title, a message that wraps to its full height, an optional link-styled action and an
// optional dismiss button in the top-right corner.

#include "OrvaneApp/Design/NoticeKind.hpp"

#include <QWidget>
#include <functional>
#include <optional>

namespace orvane::design {

class LinkButton;
class PlainSymbolButton;
class SymbolView;
class TokenLabel;

class NoticeView : public QWidget {
    Q_OBJECT

public:
    struct Content {
        NoticeKind kind = NoticeKind::info;
        QString title;
        QString message;
        std::optional<QString> actionTitle;
        // The action button is shown only with both a title and an action.
        std::function<void()> action;
        // The dismiss button is shown only with this.
        std::function<void()> onDismiss;
    };

    static constexpr double cornerRadius = 12;

    explicit NoticeView(Content content, QWidget* parent = nullptr);

    NoticeKind kind() const { return content_.kind; }
    // Whether the notice already says what `content` says (kind, title and text alike).
    bool says(const Content& content) const;
    SymbolView* symbolView() const { return symbol_; }
    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* messageLabel() const { return message_; }
    // Null when not shown.
    LinkButton* actionButton() const { return action_; }
    PlainSymbolButton* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
    SymbolView* symbol_;
    TokenLabel* title_;
    TokenLabel* message_;
    LinkButton* action_ = nullptr;
    PlainSymbolButton* dismiss_ = nullptr;
};

} // namespace orvane::design
