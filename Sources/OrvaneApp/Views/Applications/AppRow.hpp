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
    // What the row says while it is removed; empty for the usual words.
    std::string busyText;
    bool notRemoved = false;
    // The signature word when the signature is not valid.
    std::optional<std::string> signatureBadge;
    // Empty without a known size.
    std::string size;
    // Where the row's icon comes from: the application's desktop entry or bundle.
    std::string iconPath;
};

class IconCache;

class AppRow : public QAbstractButton {
    Q_OBJECT

public:
    // The icon is `icons`' picture of the content's icon path.
    AppRow(const AppRowContent& content, IconCache& icons, QWidget* parent = nullptr);

    const AppRowContent& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppRowContent content_;
};

} // namespace orvane
