#pragma once
// One installed application in the list: its icon, name and subtitle, then either the progress
// of its removal or its warning badges and size. The whole row is one button that selects the
// application; it ignores clicks while the application is being removed.

#include <QAbstractButton>
#include <optional>
#include <string>

namespace orvane {

struct AppRowContent {
    std::string name;
    std::optional<std::string> subtitle;
    bool selected = false;
    // Removal under way, and whether it waits for the application to quit.
    bool removing = false;
    bool quitting = false;
    bool notRemoved = false;
    // The signature word when the signature is not valid.
    std::optional<std::string> signatureBadge;
    // Empty without a known size.
    std::string size;
};

class AppRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit AppRow(const AppRowContent& content, QWidget* parent = nullptr);

    const AppRowContent& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppRowContent content_;
};

} // namespace orvane
