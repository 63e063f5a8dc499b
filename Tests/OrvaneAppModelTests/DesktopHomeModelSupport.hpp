#pragma once

// A desktop home made at test time under the real model, the real storage side, rule engine
// and inventory of the home's own desktop entries.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneAppModelTests/StorageModelSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// A test makes its home's parts in its constructor, then settles the home.
class DesktopHomeModelTest : public StorageModelTest {
protected:
    DesktopHomeModelTest() : desktop(home(), fixture.folder.path() / "system") {
        // The model's clock reads the machine's date, so that a month-old file is one to it.
        fixture.clock.advance(std::max(0.0, Date::now().secondsSince(fixture.clock.now())));
    }

    // The Clean up proposals after a scan of the home while the rules decide, with the graph of
    // the desktop entries in `entryFolders`, as the model builds it of this system's.
    const std::vector<CleanupProposal>& proposalsAfterScan(std::vector<std::string> entryFolders) {
        openedModel();
        // Folder access is granted on this system, as its slow facts say.
        model().setFullDiskAccessGranted(true);
        AppInventory::Options options;
        options.systemLibrary = std::nullopt;
        options.desktopEntryDirectories = std::move(entryFolders);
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
        return model().cleanup().proposals();
    }

    LinuxDesktopHome desktop;
};

} // namespace orvane::testing
