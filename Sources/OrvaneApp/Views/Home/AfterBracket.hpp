#pragma once
// The bracket over the disk bar that marks the space free after the recommended cleanup: its
// label at the right end and a thin line that drops onto the bar where that space begins.
// One element for assistive technologies, read as its label.

#include <QWidget>
#include <cstdint>

namespace orvane {

class AfterBracket : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 26;

    AfterBracket(std::int64_t total, std::int64_t free, std::int64_t recommended,
                 const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    // Where the bracket starts in the current width.
    double start() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t total_;
    std::int64_t free_;
    std::int64_t recommended_;
    QString label_;
};

} // namespace orvane
