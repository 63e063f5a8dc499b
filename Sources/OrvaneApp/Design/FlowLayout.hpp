#pragma once
// A layout that places its children left to right at their preferred sizes and wraps them onto
// further lines when the width runs out, for chips and legend entries.

#include <QLayout>
#include <vector>

namespace orvane::design {

class FlowLayout : public QLayout {
    Q_OBJECT

public:
    FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Everything on one line.
    QSize sizeHint() const override;
    // The widest child.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> childSizes() const;
    // What the contents margins add to the children's extent.
    QSize marginsSize() const;

    double spacing_;
    double lineSpacing_;
    std::vector<QLayoutItem*> items_;
};

} // namespace orvane::design
