#pragma once
// Empties a layout whose rows a view builds again. What happens to the rows' widgets is the
// caller's explicit choice: a row whose own signal led to the rebuild is still on the stack
// and must outlive it, so it goes later; a list that only reorders keeps its widgets.

class QLayout;

namespace orvane::design {

enum class RowWidgets {
    deleteNow,   // nothing of the old rows is running: free them at once
    deleteLater, // a click in one of them may have started this: hide now, free after it
    keep,        // the view still owns them and adds them again
};

// Takes every item out of `layout`, nested layouts included (those are deleted), and deals with
// their widgets as `widgets` says.
void clearLayout(QLayout& layout, RowWidgets widgets);

} // namespace orvane::design
