#pragma once
// The folder trail of the browser: "Scanned roots", then one link per folder, each whole while
// the trail fits. When it is wider than its place, the middle folders are folded away first
// and then the longest names shortened (`fitCrumbs`); the current folder stays, and the up
// button still reaches the folded ones.

#include <QWidget>

class QHBoxLayout;

namespace orvane {

class CrumbTrail : public QWidget {
public:
    explicit CrumbTrail(QWidget* parent = nullptr);

    QHBoxLayout& row() const { return *row_; }

    // Shows every link that fits the present width; call after the links change.
    void fold();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* row_;
};

} // namespace orvane
