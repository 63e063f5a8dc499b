/*
 * Checks that clearing a layout empties it, nested layouts included, and treats the widgets as the
 * caller chose: deleted at once, deleted later or kept. QPointers turn null when their label dies,
 * which makes its lifetime visible.
 */
#include "OrvaneApp/Design/LayoutClearing.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

struct Rows {
    // Must stay the first member: the initialisers below use it as parent, and it frees whatever
    // labels are left.
    QWidget holder;
    QVBoxLayout* layout = new QVBoxLayout(&holder);
    QPointer<QLabel> top = new QLabel(QStringLiteral("top"), &holder);
    QPointer<QLabel> nested = new QLabel(QStringLiteral("nested"), &holder);

    Rows() {
        layout->addWidget(top);
        auto* inner = new QHBoxLayout;
        inner->addWidget(nested);
        layout->addLayout(inner);
        layout->addStretch();
    }
};

TEST(LayoutClearing, EmptiesNestedLayoutsAndDealsWithWidgetsAsAsked) {
    struct Case {
        RowWidgets widgets;
        bool aliveRightAfter;
        bool aliveAfterEvents;
    };
    for (const Case& c :
         {Case{RowWidgets::deleteNow, false, false}, Case{RowWidgets::deleteLater, true, false},
          Case{RowWidgets::keep, true, true}}) {
        Rows rows;
        clearLayout(*rows.layout, c.widgets);
        EXPECT_EQ(rows.layout->count(), 0);
        EXPECT_EQ(!rows.top.isNull(), c.aliveRightAfter);
        EXPECT_EQ(!rows.nested.isNull(), c.aliveRightAfter);
        if (c.widgets == RowWidgets::deleteLater) {
            // Tests isHidden() because the holder is never shown, so isVisible() would be false
            // anyway.
            EXPECT_TRUE(rows.top->isHidden());
        }
        // No event loop runs here, so deferred deletions have to be asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!rows.top.isNull(), c.aliveAfterEvents);
        EXPECT_EQ(!rows.nested.isNull(), c.aliveAfterEvents);
    }
}

} // namespace
} // namespace orvane::design
