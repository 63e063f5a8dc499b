#pragma once
// A titled section that the user opens and closes with a click on its title. The content is
// made only when the section is first opened; a new section is closed.

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace orvane::design {

class Disclosure : public QWidget {
    Q_OBJECT

public:
    using ContentBuilder = std::function<QWidget*(QWidget* parent)>;

    Disclosure(QString title, ContentBuilder content, QWidget* parent = nullptr);

    bool isOpen() const { return open_; }
    QAbstractButton* header() const;
    // Null until the section is first opened.
    QWidget* content() const { return content_; }
    // The chevron's rotation in degrees: 0 pointing right (closed), 90 pointing down (open).
    double chevronAngle() const { return angle_; }

private:
    class Header;
    void toggle();

    bool open_ = false;
    double angle_ = 0;
    ContentBuilder build_;
    Header* header_;
    QWidget* content_ = nullptr;
    QVariantAnimation* turn_;
};

} // namespace orvane::design
