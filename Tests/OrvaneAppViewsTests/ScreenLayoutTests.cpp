// Every render of `kestrin-screens`, laid out as it is drawn: no visible control may stand
// outside the window or be cut by a container, no button or one-line label may be narrower
// than its text, no wrapped label shorter than its lines, and no label may give up letters
// while its row holds the room for them. Pages scroll only vertically, so only that direction
// may run past a scrolled viewport.

#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LineLimitedText.hpp"
#include "OrvaneApp/Screens/ScreenCatalog.hpp"
#include "Support/CaseName.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::screens {
namespace {

bool isControl(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QLabel*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(&widget) != nullptr ||
           qobject_cast<const QProgressBar*>(&widget) != nullptr ||
           qobject_cast<const QTextEdit*>(&widget) != nullptr ||
           qobject_cast<const design::ElidedLabel*>(&widget) != nullptr ||
           qobject_cast<const design::LineLimitedText*>(&widget) != nullptr;
}

// Whether `viewport` scrolls its content vertically (a page or a list).
bool scrollsVertically(const QWidget& viewport) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(viewport.parentWidget());
    return area != nullptr && area->viewport() == &viewport &&
           area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

std::string describe(const QWidget& widget) {
    std::string name = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) {
        name += " \"" + widget.objectName().toStdString() + "\"";
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        name += " (" + label->text().left(40).toStdString() + ")";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        name += " (" + button->text().left(40).toStdString() + ")";
    }
    return name;
}

std::string describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "×" + std::to_string(rect.height());
}

// The layout item of `widget` inside `layout` or one of its nested layouts, with the layout
// that holds it.
std::pair<QLayout*, QLayoutItem*> itemOf(QLayout& layout, const QWidget& widget) {
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item->widget() == &widget) {
            return {&layout, item};
        }
        if (QLayout* nested = item->layout()) {
            if (const auto found = itemOf(*nested, widget); found.second != nullptr) {
                return found;
            }
        }
    }
    return {nullptr, nullptr};
}

// The layout that holds `inner` as an item, inside `layout`, with that item.
std::pair<QLayout*, QLayoutItem*> holderOf(QLayout& layout, const QLayout& inner) {
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item->layout() == &inner) {
            return {&layout, item};
        }
        if (QLayout* nested = item->layout()) {
            if (const auto found = holderOf(*nested, inner); found.second != nullptr) {
                return found;
            }
        }
    }
    return {nullptr, nullptr};
}

// The width the rows around `widget` gave beyond what their other items asked for: room a
// label beside them could have had.
int spareRoomBeside(const QWidget& widget) {
    QLayout* top = widget.parentWidget() != nullptr ? widget.parentWidget()->layout() : nullptr;
    if (top == nullptr) {
        return 0;
    }
    int spare = 0;
    auto [layout, item] = itemOf(*top, widget);
    while (layout != nullptr) {
        const auto* box = qobject_cast<const QBoxLayout*>(layout);
        if (box != nullptr && (box->direction() == QBoxLayout::LeftToRight ||
                               box->direction() == QBoxLayout::RightToLeft)) {
            for (int index = 0; index < layout->count(); ++index) {
                QLayoutItem* other = layout->itemAt(index);
                // A spacer counts as empty, yet the room it takes is what a label could have.
                if (other == item || (other->spacerItem() == nullptr && other->isEmpty())) {
                    continue;
                }
                spare += std::max(0, other->geometry().width() - other->sizeHint().width());
            }
        }
        if (layout == top) {
            break;
        }
        std::tie(layout, item) = holderOf(*top, *layout);
    }
    return spare;
}

// A one-line label that shows fewer letters than it has, although its own width or the
// room its rows give elsewhere would hold the whole text.
std::optional<std::string> needlessElision(const design::ElidedLabel& label) {
    if (label.shownText() == label.text()) {
        return std::nullopt;
    }
    const int needed = label.sizeHint().width();
    const int room = label.width() + spareRoomBeside(label);
    if (label.width() < needed && room < needed) {
        return std::nullopt;
    }
    return "ElidedLabel \"" + label.objectName().toStdString() + "\" (" +
           label.text().left(40).toStdString() + ") shows \"" + label.shownText().toStdString() +
           "\" at " + std::to_string(label.width()) + " wide with " + std::to_string(room) +
           " of room for the " + std::to_string(needed) + " its text needs";
}

// A button that shortens its text (a folder of a path trail) although its own width or the
// room its rows give elsewhere would hold the whole text.
std::optional<std::string> needlessElision(const QAbstractButton& button) {
    const int needed = button.sizeHint().width();
    if (button.text().isEmpty() || button.width() >= needed) {
        return std::nullopt;
    }
    const int room = button.width() + spareRoomBeside(button);
    if (room < needed) {
        return std::nullopt;
    }
    return describe(button) + " is cut to " + std::to_string(button.width()) + " wide with " +
           std::to_string(room) + " of room for the " + std::to_string(needed) + " its text needs";
}

// The faults of one control: a container (or the window) that cuts it, or a text wider than
// the control shows.
std::vector<std::string> faultsOf(const QWidget& control, const QWidget& root,
                                  const QRect& window) {
    std::vector<std::string> faults;
    bool verticalFree = false;
    for (const QWidget* holder = control.parentWidget(); holder != nullptr;
         holder = holder->parentWidget()) {
        const QRect place(control.mapTo(holder, QPoint(0, 0)), control.size());
        const QRect bounds = holder == &root ? window : holder->rect();
        // A page's viewport shows its content one screenful at a time: what lies below it is
        // scrolled to, not cut.
        verticalFree = verticalFree || scrollsVertically(*holder);
        const bool horizontalCut = place.left() < bounds.left() || place.right() > bounds.right();
        const bool verticalCut =
            !verticalFree && (place.top() < bounds.top() || place.bottom() > bounds.bottom());
        if (horizontalCut || verticalCut) {
            faults.push_back(describe(control) + " at " + describe(place) + " is cut by " +
                             (holder == &root ? std::string("the window") : describe(*holder)) +
                             " of " + describe(bounds));
            break;
        }
        if (holder == &root) {
            break;
        }
    }
    const bool oneLineText = qobject_cast<const QAbstractButton*>(&control) != nullptr ||
                             (qobject_cast<const QLabel*>(&control) != nullptr &&
                              !qobject_cast<const QLabel*>(&control)->wordWrap() &&
                              qobject_cast<const QLabel*>(&control)->pixmap().isNull());
    if (oneLineText && control.width() < control.minimumSizeHint().width()) {
        faults.push_back(describe(control) + " is " + std::to_string(control.width()) +
                         " wide but its text needs " +
                         std::to_string(control.minimumSizeHint().width()));
    }
    // A wrapped label laid out at a line's height where its text needs more shows its first
    // line only.
    const auto* label = qobject_cast<const QLabel*>(&control);
    const bool wraps = (label != nullptr && label->wordWrap() && label->pixmap().isNull()) ||
                       qobject_cast<const design::LineLimitedText*>(&control) != nullptr;
    if (wraps && control.height() < control.heightForWidth(control.width())) {
        faults.push_back(describe(control) + " is " + std::to_string(control.height()) +
                         " tall but its text needs " +
                         std::to_string(control.heightForWidth(control.width())));
    }
    if (const auto* elided = qobject_cast<const design::ElidedLabel*>(&control)) {
        if (auto fault = needlessElision(*elided)) {
            faults.push_back(std::move(*fault));
        }
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        if (auto fault = needlessElision(*button)) {
            faults.push_back(std::move(*fault));
        }
    }
    return faults;
}

class ScreenLayout : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ScreenLayout, EveryVisibleControlLiesInsideItsWindow) {
    const ScreenRender& render = screenRenders().at(GetParam());
    const std::unique_ptr<QWidget> root = layOutScreen(render, design::Appearance::light);
    const QRect window(QPoint(0, 0), renderSize(render));
    EXPECT_EQ(root->size(), window.size()) << "the screen's minimum is larger than its window";

    std::vector<std::string> faults;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!isControl(*widget) || !widget->isVisibleTo(root.get()) || widget->width() <= 0 ||
            widget->height() <= 0) {
            continue;
        }
        // The parts of a compound control (a spin box's field) are checked as that control.
        if (widget->parentWidget() != nullptr && isControl(*widget->parentWidget())) {
            continue;
        }
        for (std::string& fault : faultsOf(*widget, *root, window)) {
            faults.push_back(std::move(fault));
        }
    }
    std::string listed;
    for (const std::string& fault : faults) {
        listed += "\n  " + fault;
    }
    EXPECT_TRUE(faults.empty())
        << renderFileName(render, design::Appearance::light, 1).toStdString() << ":" << listed;
}

std::vector<std::size_t> everyRender() {
    std::vector<std::size_t> indices(screenRenders().size());
    for (std::size_t index = 0; index < indices.size(); ++index) {
        indices[index] = index;
    }
    return indices;
}

INSTANTIATE_TEST_SUITE_P(EveryRender, ScreenLayout, ::testing::ValuesIn(everyRender()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const ScreenRender& render = screenRenders().at(info.param);
                             return testing::caseName(
                                 {render.screen.toStdString(), render.state.toStdString()},
                                 "render");
                         });

} // namespace
} // namespace orvane::screens
