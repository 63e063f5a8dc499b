#pragma once

#include "OrvaneApp/Model/LastActions.hpp"
#include "OrvaneApp/Model/TaskHandle.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"
#include "OrvaneStorage/NativeCleanup/ToolReclaim.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
// Qt's keyword macro "signals" would rewrite a field of the evidence record.
#pragma push_macro("signals")
#undef signals
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"
#pragma pop_macro("signals")
#include "OrvaneStorage/Watcher/FSEventsWatcher.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The storage and clean-up side of the application model, held whole in
// `AppModel::storage`. Every write through the model notifies, so it needs no equality.
//
// Read and written on the GUI thread only; background work gets copies (and the shared
// services) and hands its results back.
//
// The services (`index` to `watcher`, and `verdicts`) are set when the storage side opens;
// only the uninstall takes the scanner and the watcher away while it runs (and gives them
// back if it is refused). A null pointer means the side did not open (`initError` says
// why), has not opened yet, or is being removed.
struct StorageState {
    std::optional<std::string> initError;
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<StorageScanner> scanner;
    std::shared_ptr<StorageService> service;
    std::shared_ptr<const RuleEngine> rules;
    std::shared_ptr<CleanupExecutor> executor;
    std::shared_ptr<NativeCommandRunner> native;
    std::shared_ptr<FSEventsWatcher> watcher;
    std::shared_ptr<ModelVerdictStore> verdicts;
    std::vector<std::string> rulePackReport;

    // How an unset date of the state reads ("distant past").
    static constexpr Date distantPast{-62'135'596'800.0};
};

} // namespace orvane
