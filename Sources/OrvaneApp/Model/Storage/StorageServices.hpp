#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class CleanupExecutor;
class FileEventWatcher;
class ModelVerdictStore;
class NativeCommandRunner;
class RuleEngine;
class StorageIndex;
class StorageScanner;
class StorageService;

// The storage side's services, the shell's own record (`AppModel::storage`): set when the side
// opens, on the GUI thread; background work gets copies of the pointers. Only the uninstall
// takes the scanner and the watcher away while it runs (and gives them back if it is refused),
// and all of them when it ran to its end.
// A null pointer means the side did not open (`initError` says why), has not opened yet, or is
// being removed. The areas read what they need of it through hooks, at each use.
struct StorageServices {
    std::optional<std::string> initError;
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<StorageScanner> scanner;
    std::shared_ptr<StorageService> service;
    std::shared_ptr<const RuleEngine> rules;
    std::shared_ptr<CleanupExecutor> executor;
    std::shared_ptr<NativeCommandRunner> native;
    std::shared_ptr<FileEventWatcher> watcher;
    std::shared_ptr<ModelVerdictStore> verdicts;
    // What loading the rule packs reported, line by line.
    std::vector<std::string> rulePackReport;
    // An uninstall ran to its end: the data folder is gone and every service above is let go
    // for good, for opening any of them again would bring the folder back.
    bool dataRemoved = false;
};

} // namespace orvane
