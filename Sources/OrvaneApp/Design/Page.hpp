#pragma once
// A screen's scrolling page: a column at most 1160 pixels wide, centred when the window is
// wider, with the sections (a page header, then cards) stacked 22 apart, inset 40 at the sides,
// 34 at the top and 44 at the bottom. It scrolls vertically only and paints no background, so
// the window backdrop shows through.

#include <QScrollArea>

class QVBoxLayout;

namespace orvane::design {

class Page : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int columnWidth = 1160;
    static constexpr int sectionSpacing = 22;

    explicit Page(QWidget* parent = nullptr);

    // Where the page's sections go, top to bottom.
    QVBoxLayout& sections() { return *sections_; }
    // The column that holds the sections.
    QWidget& column() { return *column_; }

private:
    QWidget* column_;
    QVBoxLayout* sections_;
};

} // namespace orvane::design
