#pragma once
// The orders, filters and choices of the Applications screen: which paths count as gone,
// which applications the installed list shows and in what order, which leftovers the
// left-behind tab lists, which data goes with a deleted application and the facts of the
// detail pane. Pure; the widgets only show what these give.

#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneApp/Model/Shell/TabRequest.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Service/AppDependencies.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

using PathSizes = std::map<std::string, std::int64_t>;
// Whether an application's path is still there on disk.
using PathExists = std::function<bool(const std::string&)>;

// A path is gone once it was compressed in place, or when it or one of its folders (never the
// root) was moved to the quarantine: "/a/b" removed hides "/a/b/c", not "/a/bc".
bool pathIsGone(std::string_view path, const std::set<std::string>& removed,
                const std::set<std::string>& compressed);

// An absolute path out of one written with "~" for `home`; any other path unchanged. Removals
// and look-ups use absolute paths only: "~" is how a path is shown.
std::string expandHome(std::string_view shown, std::string_view home);

// --- The frame -----------------------------------------------------------------------------

// The figures of the status sentence: the non-system applications that exist on disk (an
// entry the menus do not show is none) and
// their known sizes, and the leftovers that are not gone and theirs; none without a graph.
std::optional<ApplicationsFigures>
applicationsFigures(const OwnershipGraph* graph, const PathSizes& sizes, const PathExists& exists,
                    const std::set<std::string>& removed, const std::set<std::string>& compressed);

// The tab a pending request opens when it is for the Applications section; none otherwise.
std::optional<int> requestedTab(const std::optional<TabRequest>& request);

// --- The installed list -----------------------------------------------------------------

// The applications that exist on disk and that the menus show, without the system's ones
// unless `showSystem`, that
// contain `query` in their name or identifier (ignoring case, as one plain substring), largest
// first; applications without a known size sort as -1, equal sizes by name ignoring case, and
// equal names keep the graph's order.
std::vector<InstalledApp> installedApps(const std::vector<InstalledApp>& apps,
                                        const std::string& query, bool showSystem,
                                        const PathSizes& sizes, const PathExists& exists);

// --- The detail pane and the delete dialog ----------------------------------------------

// The data deleted with `app` on request: the absolute paths of its high-confidence items
// that no other application shares, when `deps` is the answer for that application; none
// otherwise.
std::vector<std::string> dataToDeleteWith(const InstalledApp& app,
                                          const std::optional<AppDependencies>& deps,
                                          std::string_view home);

// The absolute paths of all the data items of `deps`, in their order.
std::vector<std::string> dependencyPaths(const std::optional<AppDependencies>& deps,
                                         std::string_view home);

// The facts card's sizes: the application's own size (the dependency answer's, else the
// measured one) and what its data adds; none when no size is known.
struct AppSizeFacts {
    std::int64_t appBytes = 0;
    // Present when the answer holds at least one byte of data of the application's own.
    std::optional<std::int64_t> dataBytes;
    std::int64_t together = 0;

    friend bool operator==(const AppSizeFacts&, const AppSizeFacts&) = default;
};
std::optional<AppSizeFacts> appSizeFacts(const InstalledApp& app,
                                         const std::optional<AppDependencies>& deps,
                                         const PathSizes& sizes);

// The data items largest first, unsized ones last, equal sizes in their delivered order.
std::vector<AppDependencyItem> dataItemsBySize(std::vector<AppDependencyItem> items);
// The bytes of the shared items (unsized ones count 0).
std::int64_t sharedBytes(const std::vector<AppDependencyItem>& items);

// --- The left-behind tab ----------------------------------------------------------------

struct Leftovers {
    // The orphans that are not gone, largest first (unmeasured ones as 0), equal sizes in the
    // graph's order.
    std::vector<OrphanCandidate> visible;
    std::int64_t totalBytes = 0;
};
Leftovers visibleLeftovers(const OwnershipGraph* graph, const PathSizes& sizes,
                           const std::set<std::string>& removed,
                           const std::set<std::string>& compressed);

// The fields a leftover search looks in: its path, its identifier and its friendly name.
std::vector<std::optional<std::string>> leftoverSearchFields(const OrphanCandidate& orphan);

// The model's reason for a path: the first proposal of that path.
std::map<std::string, std::optional<std::string>>
modelReasons(const std::vector<CleanupProposal>& proposals);

} // namespace orvane
