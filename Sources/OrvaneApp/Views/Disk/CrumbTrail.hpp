#pragma once
// The folder trail of the browser: "Scanned roots", then one link per folder, each whole while
// the trail fits. A trail wider than its place is laid out by `fitCrumbs`: the longest names
// shorten first, then the folders between the first and the current one fold into a "…"
// crumb whose menu lists them, and at the last the roots link is cut with an ellipsis. Every
// part is placed at the width the rules gave it, so a name is never drawn wider or cut
// without its ellipsis.

#include <QString>
#include <QWidget>
#include <vector>

class QMenu;

namespace orvane {

namespace design {
class LinkButton;
class SymbolView;
} // namespace design

struct CrumbWidths;
struct TrailFit;

class CrumbTrail : public QWidget {
    Q_OBJECT

public:
    explicit CrumbTrail(QWidget* parent = nullptr);
    ~CrumbTrail() override;

    // The folders of the trail, outermost first; makes their links anew.
    void setFolders(const std::vector<QString>& names);

    // --- Parts, for tests and renders -----------------------------------------------------
    design::LinkButton& rootsLink() const { return *roots_; }
    // One per folder, shown or not.
    const std::vector<design::LinkButton*>& folderLinks() const { return links_; }
    // The "…" crumb; hidden while nothing is folded.
    design::LinkButton& foldedLink() const { return *folded_; }
    // The menu of the folded folders, one action each, outermost first.
    QMenu& foldedMenu() const { return *menu_; }
    // The folders folded into the "…" crumb now, outermost first.
    const std::vector<std::size_t>& folded() const { return foldedNow_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rootsChosen();
    void folderChosen(std::size_t index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CrumbWidths widths() const;
    // Places every part at the width the rules give it for the present width.
    void place();
    void placeAt(QWidget& part, int& x, int width) const;
    void showMenu();

    design::LinkButton* roots_;
    design::SymbolView* foldedChevron_;
    design::LinkButton* folded_;
    QMenu* menu_;
    std::vector<QString> names_;
    std::vector<design::SymbolView*> chevrons_;
    std::vector<design::LinkButton*> links_;
    std::vector<std::size_t> foldedNow_;
};

} // namespace orvane
