#pragma once
// Removals against the real executor and quarantine of the fixture's data folder: proposals
// made from real files, and the quarantine's rows as the journal holds them.

#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "StorageModelSupport.hpp"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::testing {

class RemovalModelTest : public StorageModelTest {
protected:
    // A proposal for the real file or folder at `relative` below the home folder.
    CleanupProposal proposalFor(const std::string& relative, const std::string& id) const {
        const std::string path = inHome(relative);
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        CleanupProposal proposal;
        proposal.id = id;
        proposal.path = path;
        proposal.title = relative;
        proposal.identity = FileIdentity::of(status);
        proposal.size.allocated = static_cast<std::int64_t>(status.st_blocks) * 512;
        proposal.size.estimatedReclaimable = proposal.size.allocated;
        return proposal;
    }

    // The user quarantine's committed rows, oldest first.
    std::vector<QuarantinedItem> quarantined() {
        return storage().executor->items({QuarantineState::committed});
    }

    bool existsInHome(const std::string& relative) const {
        struct stat status {};
        return ::lstat(inHome(relative).c_str(), &status) == 0;
    }

    // Every outcome sentence told from now on, on whichever screen, in order.
    std::vector<std::string>& recordResults() {
        QObject::connect(&model().outcomes(), &OutcomeLog::lastActionsDidChange, [this] {
            const auto result = model().outcomes().lastActionMessage();
            if (result && (results.empty() || results.back() != *result)) {
                results.push_back(*result);
            }
        });
        return results;
    }

    std::vector<std::string> results;
};

} // namespace orvane::testing
