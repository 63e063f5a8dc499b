#include "OrvaneStorage/Index/StorageIndex.hpp"

namespace orvane {

StorageIndex::ChildReads::ChildReads(const StorageIndex& index) : index_(index) {
    try {
        own_ = index.secondConnection();
    } catch (const std::exception&) {
        own_ = nullptr; // read as the index reads, statement by statement
    }
}

StorageIndex::ChildReads::~ChildReads() {
    renew();
}

void StorageIndex::ChildReads::forEachChild(std::int64_t parentID, std::int64_t most,
                                            const std::function<void(IndexedItem)>& visit) {
    if (own_ == nullptr) {
        index_.forEachChild(parentID, most, visit);
        return;
    }
    if (reads_ == foldersPerTransaction) {
        renew();
    }
    if (!open_) {
        own_->execute("BEGIN");
        open_ = true;
    }
    ++reads_;
    readChildren(*own_, parentID, most, visit);
}

void StorageIndex::ChildReads::renew() noexcept {
    reads_ = 0;
    if (!open_) {
        return;
    }
    open_ = false;
    try {
        own_->execute("COMMIT");
    } catch (...) {
        // A read transaction ends with its connection at the latest; nothing was written.
    }
}

} // namespace orvane
