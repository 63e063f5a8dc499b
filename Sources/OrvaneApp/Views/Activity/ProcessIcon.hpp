#pragma once
// The picture in front of a process: its application's icon, or a neutral symbol that tells the
// system's own processes from the user's tools.

#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <QWidget>

class QPainter;

namespace orvane {

class IconCache;

class ProcessIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 24;

    ProcessIcon(const ProcessSample& process, IconCache& icons, QWidget* parent = nullptr);

    // Paints the picture of `process` into `target` (24 by 24), resolving colours for `widget`;
    // for views that paint rows themselves.
    static void paint(QPainter& painter, const QRectF& target, const ProcessSample& process,
                      IconCache& icons, const QWidget& widget);

    // The symbol drawn when the process has no application; empty when it shows an icon.
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QString symbol_;
};

} // namespace orvane
