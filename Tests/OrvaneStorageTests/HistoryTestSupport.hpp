#pragma once

#include "IndexTestSupport.hpp"
#include "OrvaneStorage/History/StorageHistory.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A real index file with a storage history over it. Trees are written straight into the
// index as rows, so a test can give every folder the size its case needs.
struct HistoryFixture {
    TemporaryFolder folder;
    std::shared_ptr<StorageIndex> index = std::make_shared<StorageIndex>(AppPaths(folder.path()));
    std::optional<storage::VolumeInfo> volume;
    StorageHistory history{index, nullptr, [this](std::string_view) { return volume; }};

    Database& db() const { return *index->db(); }

    // Replaces the index's rows by folders of the given allocated sizes; a folder whose
    // parent path is not given is a top-level row.
    void tree(const std::map<std::string, std::int64_t>& folders,
              const std::map<std::string, ItemKind>& kinds = {}) const {
        index->deleteAll();
        std::map<std::string, std::int64_t> ids;
        std::int64_t next = 1;
        for (const auto& [path, allocated] : folders) {
            ids[path] = next++;
        }
        for (const auto& [path, allocated] : folders) {
            std::optional<std::int64_t> parent;
            if (const auto slash = path.rfind('/'); slash != std::string::npos && path != "/") {
                const auto up = ids.find(slash == 0 ? "/" : path.substr(0, slash));
                if (up != ids.end()) {
                    parent = up->second;
                }
            }
            const auto kind = kinds.find(path);
            index->upsert(makeItem(ids[path], parent, path,
                                   kind != kinds.end() ? kind->second : ItemKind::directory,
                                   allocated, allocated, allocated, 1));
        }
    }

    // Records the tree as a snapshot of `roots` at `time`, every folder kept.
    StorageSnapshotInfo snapshot(const std::vector<std::string>& roots,
                                 const std::map<std::string, std::int64_t>& folders, double time) {
        tree(folders);
        ScanSummary summary;
        summary.kind = ScanKind::fullHome;
        summary.roots = roots;
        const std::int64_t id =
            history.recordSnapshot(summary, 0, 4000, {}, nullptr, std::nullopt, Date(time));
        for (const StorageSnapshotInfo& info : history.snapshots(1000)) {
            if (info.id == id) {
                return info;
            }
        }
        throw std::runtime_error("the recorded snapshot is not listed");
    }
};

} // namespace orvane::testing
