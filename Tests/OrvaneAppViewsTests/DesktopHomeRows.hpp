#pragma once

// The Clean up rows of a Debian/GNOME desktop home made at test time, built by the real model
// over the real storage side, rule engine and inventory of the home's desktop entries while
// the rules decide, as the rows show them.

#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LineLimitedText.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"
#include "OrvaneAppModelTests/StorageModelSupport.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "Support/LinuxDesktopHome.hpp"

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

// A test makes its home's parts in its constructor, then settles the home.
class DesktopHomeRowsTest : public StorageModelTest {
protected:
    DesktopHomeRowsTest() : desktop(home(), fixture.folder.path() / "system") {
        // The model's clock reads the machine's date, so that a month-old file is one to it.
        fixture.clock.advance(std::max(0.0, Date::now().secondsSince(fixture.clock.now())));
    }

    // The rows of the Clean up list after a scan of the home, by home-relative path (the full
    // path outside the home), with the graph of the fixture's own desktop entries, as the
    // model builds it of this system's.
    std::map<std::string, ShownRow> rows() {
        openedModel();
        // Folder access is granted on this system, as its slow facts say.
        model().setFullDiskAccessGranted(true);
        AppInventory::Options options;
        options.systemLibrary = std::nullopt;
        options.desktopEntryDirectories = std::vector<std::string>{
            desktop.systemEntries(), desktop.system("var/lib/snapd/desktop/applications"),
            desktop.userEntries()};
        options.packageStatus = desktop.system("var/lib/dpkg/status");
        options.packageRoot = desktop.systemRoot().string();
        AppsStateInjection(model().apps())
            .setGraph(std::make_shared<const OwnershipGraph>(
                AppInventory(home().string(), options).buildGraph()));
        storage().scanner->scan(ScanRequest{.kind = ScanKind::custom,
                                            .roots = {home().string()},
                                            .minIndexedFileSize = 0},
                                {});
        model().cleanup().refreshProposals(true);
        finish();

        std::map<std::string, ShownRow> shown;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        for (const CleanupProposal& proposal : model().cleanup().proposals()) {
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

    LinuxDesktopHome desktop;
};

} // namespace orvane::testing
