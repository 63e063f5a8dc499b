#pragma once

#include "OrvaneApp/Model/Index/IndexModel.hpp"

#include <utility>

namespace orvane {

// Writes the index area's fields directly, as if a scan, a refresh or the browser had
// produced them: tests and the screen renders show scans and indexed folders that no index
// here holds. Screens never use it; they read the area and call its operations.
class IndexStateInjection {
public:
    explicit IndexStateInjection(IndexModel& area) : area_(area) {}

    void setOverview(const std::optional<StorageOverview>& value) { area_.setOverview(value); }
    void setSystemData(const std::optional<SystemDataExplanation>& value) {
        area_.setSystemData(value);
    }
    void setUnreadableFolders(const std::vector<UnreadableFolder>& value) {
        area_.setUnreadableFolders(value);
    }
    void setLoading(bool value) { area_.setLoading(value); }
    void setScanning(bool value) { area_.setScanning(value); }
    void setScanKind(ScanKind value) { area_.setScanKind(value); }
    void setProgress(const ScanProgress& value) { area_.setProgress(value); }
    void setScanTask(const std::optional<TaskHandle>& value) { area_.setScanTask(value); }
    void setScanMessage(const std::optional<std::string>& value) { area_.setScanMessage(value); }
    void setCrumbs(const std::vector<IndexedItem>& value) { area_.setCrumbs(value); }
    void setRows(const std::vector<BrowseRow>& value) { area_.setRows(value); }
    void setRoots(const std::vector<IndexedItem>& value) { area_.setRoots(value); }
    void setSearchResults(const std::optional<std::vector<BrowseRow>>& value) {
        area_.setSearchResults(value);
    }
    void setSystemItems(const std::vector<SystemData::Item>& value) { area_.setSystemItems(value); }

private:
    IndexModel& area_;
};

inline IndexStateInjection inject(IndexModel& area) {
    return IndexStateInjection(area);
}

} // namespace orvane
