#pragma once

// The Clean up rows of a Debian/GNOME desktop home made at test time, built by the real model
// over the real storage side, rule engine and inventory of the home's desktop entries while
// the rules decide, as the rows show them.

#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LineLimitedText.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"
#include "OrvaneAppModelTests/DesktopHomeModelSupport.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace orvane::testing {

// What a row shows: its title, the consequence and the guard's warning (empty when hidden),
// and whether the item is ticked by itself or asks to be confirmed on its own.
struct ShownRow {
    std::string title;
    std::string consequence;
    std::string guard;
    bool ticked = false;
    bool asksFirst = false;
};

class DesktopHomeRowsTest : public DesktopHomeModelTest {
protected:
    // The rows of the Clean up list after a scan of the home, by home-relative path (the full
    // path outside the home), with the fixture's own desktop entries.
    std::map<std::string, ShownRow> rows() {
        const auto& proposals = proposalsAfterScan(
            {desktop.systemEntries(), desktop.system("var/lib/snapd/desktop/applications"),
             desktop.userEntries()});
        std::map<std::string, ShownRow> shown;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        for (const CleanupProposal& proposal : proposals) {
            auto* row = new ProposalRow(model(), proposal, &window);
            layout->addWidget(row);
            QCoreApplication::processEvents();
            const auto visibleText = [](const design::LineLimitedText& label) {
                return label.isVisibleTo(label.window()) ? label.accessibleName().toStdString()
                                                         : std::string();
            };
            const std::string where = PathUtil::isSameOrInside(proposal.path, home().string())
                                          ? proposal.path.substr(home().string().size() + 1)
                                          : proposal.path;
            shown[where] = ShownRow{
                row->findChild<design::ElidedLabel*>(QStringLiteral("title"))->text().toStdString(),
                visibleText(row->consequenceLabel()), visibleText(row->guardLabel()),
                model().cleanup().selected().contains(proposal.id),
                proposal.requiresIndividualConfirmation};
        }
        return shown;
    }
};

} // namespace orvane::testing
