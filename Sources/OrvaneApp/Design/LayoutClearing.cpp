/*
 * Empties the layout depth first: each item is taken out, any layout nested in it is emptied by
 * recursion, its widget is treated as asked, and the item is freed last.
 */
#include "OrvaneApp/Design/LayoutClearing.hpp"

#include <QLayout>
#include <QWidget>

namespace orvane::design {

void clearLayout(QLayout& layout, RowWidgets widgets) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clearLayout(*inner, widgets);
        }
        if (QWidget* widget = item->widget()) {
            switch (widgets) {
            case RowWidgets::deleteNow:
                delete widget;
                break;
            case RowWidgets::deleteLater:
                widget->hide();
                widget->deleteLater();
                break;
            case RowWidgets::keep:
                break;
            }
        }
        // A nested layout is its own item, so this also deletes the layout emptied above.
        delete item;
    }
}

} // namespace orvane::design
