// What the Disk screen's category sheet lists: the proposals of one category and the first
// children of a folder, from the storage service.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneStorage/Service/ItemSummary.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"

#include <utility>

namespace orvane {

// Answers through `done`: what the storage service finds is handed over once the pooled work ends,
// and a failure arrives as an empty list, so the caller cannot tell it from a category with no
// proposals.
void AppModel::categoryItems(DataCategory category,
                             std::function<void(std::vector<CleanupProposal>)> done) {
    // Without a service `done` runs before this method returns, so callers must be ready for an
    // immediate answer.
    if (!storage_.service) {
        done({});
        return;
    }
    // The work holds this shared pointer, which keeps the graph alive while the service uses the
    // raw pointer from `get()`. The excluded paths are likewise collected here, before the work is
    // handed over.
    std::shared_ptr<const OwnershipGraph> graph = apps_->graph();
    runThenApply(
        this,
        [service = storage_.service, graph, category,
         excluded = cleanup_->privacyProtectedPaths()] {
            return service->categoryItems(category, graph.get(), excluded);
        },
        [done](std::vector<CleanupProposal> items) { done(std::move(items)); },
        [done](const std::string&) { done({}); }, storagePool_);
}

// Follows the same contract as `categoryItems`, with at most `folderChildLimit` passed as the
// limit.
void AppModel::folderChildren(const std::string& folder,
                              std::function<void(std::vector<ItemSummary>)> done) {
    if (!storage_.service) {
        done({});
        return;
    }
    runThenApply(
        this,
        [service = storage_.service, folder] {
            return service->children(folder, folderChildLimit);
        },
        [done](std::vector<ItemSummary> items) { done(std::move(items)); },
        [done](const std::string&) { done({}); }, storagePool_);
}

} // namespace orvane
