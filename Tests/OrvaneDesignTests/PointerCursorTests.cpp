/*
 * Checks the two ways in which the pointing hand is shown. The watcher, one object for the
 * application, follows pointer moves and sets the cursor of the window under the pointer. The
 * hover helper is attached to a single widget, pushes a hand onto Qt's override stack and counts
 * itself in the watcher while the pointer is inside. Both the stack and the count are shared by
 * the whole process, so each push needs its pop, and the fixture checks this after each test.
 */
#include "OrvaneApp/Design/PointerCursor.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::design {
namespace {

// No hand may be left on Qt's cursor stack between tests.
class PointerCursorTest : public ::testing::Test {
protected:
    // Runs after the widgets local to the test body are destroyed, so a hand that is still there
    // was not released even by destruction. It would change the result of the tests that follow.
    void TearDown() override {
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(PointerCursor::shared().viewHovers(), 0);
    }

    // Sends the event straight to the widget, so no window, real pointer or event loop is needed,
    // and the order of events is up to the test. The event is handled before the call returns.
    static void enter(QWidget& widget) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(&widget, &event);
    }
    static void leave(QWidget& widget) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
    // The override cursor is null while the stack is empty, so this is checked before the shape is
    // read.
    static bool handOnStack() {
        return QGuiApplication::overrideCursor() != nullptr &&
               QGuiApplication::overrideCursor()->shape() == Qt::PointingHandCursor;
    }
};

TEST_F(PointerCursorTest, OneWatcherPerApplicationStartedOnce) {
    PointerCursor& first = PointerCursor::shared();
    // The second start must change nothing. The search below goes through the direct children of
    // the application, so a second watcher made there would be found.
    first.start();
    first.start();
    EXPECT_EQ(&PointerCursor::shared(), &first);
    EXPECT_TRUE(first.watching());
    EXPECT_EQ(qApp->findChildren<PointerCursor*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// The hit widget is the last in the chain; each is the parent of the next.
struct ClickableCase {
    const char* name;
    // Builds the widgets below the given root and returns the one to be asked about. The root owns
    // them all, so nothing has to be deleted by hand.
    std::function<QWidget*(QWidget& root)> hit;
    bool clickable;
};

// Puts the given number of plain widgets inside one another and returns the innermost, or the top
// itself for zero levels.
QWidget* nest(QWidget* top, int levels) {
    QWidget* inner = top;
    for (int level = 0; level < levels; ++level) {
        inner = new QWidget(inner);
    }
    return inner;
}

TEST_F(PointerCursorTest, ClickableWidgets) {
    // The last rows mark the limits of the search through the parents. With four widgets between
    // them the button is the fifth ancestor of the label and is found; with five it is the sixth
    // and is not. A selectable label counts as part of the button around it, but an editable field
    // keeps its own text cursor even inside a button.
    const ClickableCase cases[] = {
        {"enabled button", [](QWidget& root) { return new QPushButton("Go", &root); }, true},
        {"disabled button",
         [](QWidget& root) {
             auto* button = new QPushButton("Go", &root);
             button->setEnabled(false);
             return button;
         },
         false},
        {"enabled switch", [](QWidget& root) { return new QCheckBox("On", &root); }, true},
        {"enabled pop-up", [](QWidget& root) { return new QComboBox(&root); }, true},
        {"editable field", [](QWidget& root) { return new QLineEdit(&root); }, false},
        {"text view", [](QWidget& root) { return (new QTextEdit(&root))->viewport(); }, false},
        {"scroller", [](QWidget& root) { return new QScrollBar(&root); }, false},
        {"plain widget", [](QWidget& root) { return new QWidget(&root); }, false},
        {"selectable label outside a control",
         [](QWidget& root) {
             auto* label = new QLabel("Text", &root);
             label->setTextInteractionFlags(Qt::TextSelectableByMouse);
             return label;
         },
         false},
        {"selectable label inside a button",
         [](QWidget& root) {
             auto* label = new QLabel("Text", new QPushButton(&root));
             label->setTextInteractionFlags(Qt::TextSelectableByMouse);
             return label;
         },
         true},
        {"label five levels below a button",
         [](QWidget& root) { return new QLabel("Text", nest(new QPushButton(&root), 4)); }, true},
        {"label six levels below a button",
         [](QWidget& root) { return new QLabel("Text", nest(new QPushButton(&root), 5)); }, false},
        {"editable field inside a button",
         [](QWidget& root) { return new QLineEdit(new QPushButton(&root)); }, false},
    };
    for (const ClickableCase& testCase : cases) {
        // A new root for each case keeps the widgets of one case out of the next.
        QWidget root;
        EXPECT_EQ(PointerCursor::isClickable(testCase.hit(root)), testCase.clickable)
            << testCase.name;
    }
}

// A window with a button at the top and an empty area below it.
struct Window {
    // Being a member, the root deletes the button and the empty area together with the struct, so
    // the two pointers below are valid as long as the struct is.
    QWidget root;
    QPushButton* button;
    QWidget* blank;

    Window() {
        auto* layout = new QVBoxLayout(&root);
        button = new QPushButton("Press", &root);
        blank = new QWidget(&root);
        // Without a minimum height the empty widget could shrink to nothing and leave no place to
        // move the pointer to.
        blank->setMinimumHeight(60);
        layout->addWidget(button);
        layout->addWidget(blank);
        root.resize(200, 120);
        root.show();
        // This is an EXPECT because the fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
};

// Qt drops a move to where the pointer already is, so each move comes from a corner.
void moveTo(QWidget& widget) {
    QTest::mouseMove(&widget, QPoint(1, 1));
    QTest::mouseMove(&widget, widget.rect().center());
    // Handles events that are still queued, so the cursor is up to date when the caller checks it.
    QCoreApplication::processEvents();
}

TEST_F(PointerCursorTest, WatcherShowsTheHandOverEnabledControlsOnly) {
    PointerCursor& watcher = PointerCursor::shared();
    // Started before the window exists, because the next check is about windows that appear later.
    watcher.start();
    Window window;
    // Without mouse tracking Qt reports moves only while a button is held down, and the watcher
    // would miss plain hovering.
    EXPECT_TRUE(window.root.hasMouseTracking()) << "windows shown after start report movements";

    moveTo(*window.button);
    EXPECT_TRUE(watcher.showing());
    EXPECT_EQ(window.root.cursor().shape(), Qt::PointingHandCursor);

    moveTo(*window.blank);
    EXPECT_FALSE(watcher.showing());
    EXPECT_EQ(window.root.cursor().shape(), Qt::ArrowCursor);

    // Disabled while the pointer is elsewhere, so the move that follows has to look at the state
    // of the button anew.
    window.button->setEnabled(false);
    moveTo(*window.button);
    EXPECT_FALSE(watcher.showing());
    EXPECT_EQ(window.root.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PointerCursorTest, WatcherKeepsTheHandWhileACustomElementHoldsIt) {
    PointerCursor& watcher = PointerCursor::shared();
    watcher.start();
    Window window;
    moveTo(*window.button);
    ASSERT_TRUE(watcher.showing());

    // Stands in for a custom element that reports a hover, without pushing a cursor. The watcher
    // then gives up its own hand, but must not put the arrow back while the count is above zero.
    watcher.addViewHover();
    moveTo(*window.blank);
    EXPECT_FALSE(watcher.showing());
    EXPECT_EQ(window.root.cursor().shape(), Qt::PointingHandCursor);
    // The watcher outlives this test, so the count has to go back to zero here for the check in
    // TearDown.
    watcher.removeViewHover();
}

TEST_F(PointerCursorTest, WatcherShowsNoHandWhileASheetIsAttached) {
    PointerCursor& watcher = PointerCursor::shared();
    watcher.start();
    Window window;
    moveTo(*window.button);
    ASSERT_TRUE(watcher.showing());

    QDialog sheet(&window.root);
    sheet.setWindowModality(Qt::WindowModal);
    // Moved 400 to the right, so the dialog does not cover the button and the move still aims at
    // the window behind it.
    sheet.setGeometry(window.root.geometry().translated(400, 0));
    // open() returns at once, whereas exec() would wait here for the dialog to close.
    sheet.open();
    moveTo(*window.button);
    EXPECT_FALSE(watcher.showing());
    EXPECT_EQ(window.root.cursor().shape(), Qt::ArrowCursor);
    sheet.close();
}

TEST_F(PointerCursorTest, HoverPushesTheHandOnlyWhileEnabledAndInside) {
    QWidget tile;
    PointerOnHover& hover = PointerOnHover::attach(tile);
    // Attaching again returns the helper that is already there. A second one would push and count
    // twice for the same widget.
    EXPECT_EQ(&PointerOnHover::attach(tile), &hover);

    enter(tile);
    EXPECT_TRUE(hover.inside());
    EXPECT_TRUE(handOnStack());
    // The count is raised together with the push, which is how the watcher learns that another
    // element holds the hand.
    EXPECT_EQ(PointerCursor::shared().viewHovers(), 1);
    enter(tile); // no second push
    leave(tile);
    EXPECT_FALSE(hover.inside());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    tile.setEnabled(false);
    enter(tile);
    EXPECT_FALSE(hover.inside());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Becoming enabled waits for the pointer to come in again.
    tile.setEnabled(true);
    EXPECT_FALSE(hover.inside());
}

// None of the three endings comes with a leave event from the test, so the helper has to notice
// each of them by itself.
TEST_F(PointerCursorTest, DisablingHidingOrDestroyingAHoveredWidgetPopsTheHand) {
    QWidget disabled;
    PointerOnHover::attach(disabled);
    enter(disabled);
    disabled.setEnabled(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(PointerCursor::shared().viewHovers(), 0);

    QWidget hidden;
    // Shown first, since hiding a widget that was not visible would bring no hide event.
    hidden.show();
    PointerOnHover::attach(hidden);
    enter(hidden);
    hidden.hide();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    auto destroyed = std::make_unique<QWidget>();
    PointerOnHover::attach(*destroyed);
    enter(*destroyed);
    EXPECT_EQ(PointerCursor::shared().viewHovers(), 1);
    // The widget goes while the pointer is still inside, so the helper has to give back its push
    // as it is destroyed.
    destroyed.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PointerCursorTest, HoverCountNeverGoesNegativeWhateverTheEventOrder) {
    QWidget first;
    QWidget second;
    PointerOnHover::attach(first);
    PointerOnHover::attach(second);
    // Leaving without having entered must take nothing off the count.
    leave(first);
    leave(second);
    EXPECT_EQ(PointerCursor::shared().viewHovers(), 0);
    enter(first);
    enter(second);
    EXPECT_EQ(PointerCursor::shared().viewHovers(), 2);
    // The count is 2 at this point. The first leave takes one off, the repeated leave nothing,
    // disabling the second widget takes off the other, and its late leave again nothing.
    leave(first);
    leave(first);
    second.setEnabled(false);
    leave(second);
    // One removal too many at zero stays at zero. Below zero, the next real hover would only bring
    // the count back to 0 and go unnoticed.
    PointerCursor::shared().removeViewHover();
    EXPECT_EQ(PointerCursor::shared().viewHovers(), 0);
}

TEST_F(PointerCursorTest, RealPointerMovesPushAndPopTheHand) {
    Window window;
    // Attached to the empty area and not to the button, so the hand seen here must come from the
    // helper.
    PointerOnHover& hover = PointerOnHover::attach(*window.blank);
    moveTo(*window.blank);
    EXPECT_TRUE(hover.inside());
    EXPECT_TRUE(handOnStack());
    // Here Qt itself sends the leave event, as the pointer crosses to the other widget. TearDown
    // then checks that the hand is off the stack.
    moveTo(*window.button);
    EXPECT_FALSE(hover.inside());
}

} // namespace
} // namespace orvane::design
