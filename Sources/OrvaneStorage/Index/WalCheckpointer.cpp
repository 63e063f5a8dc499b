#include "OrvaneStorage/Index/WalCheckpointer.hpp"

#include "Platform/ThreadName.hpp"

#include <string>

namespace orvane {

namespace {

// SQLite's own default, for a connection whose setting cannot be read.
constexpr std::int64_t sqliteAutomaticPages = 1000;

std::shared_ptr<Database> secondConnection(const Database& db) noexcept {
    if (db.path().empty() || db.path() == ":memory:") {
        return nullptr;
    }
    try {
        return Database::open(db.path());
    } catch (...) {
        return nullptr;
    }
}

void checkpoint(Database& db) noexcept {
    try {
        db.execute("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (...) {
        // A checkpoint that cannot run now leaves the pages in the log for the next one.
    }
}

} // namespace

WalCheckpointer::WalCheckpointer(StorageIndex& index)
    : db_(*index.db()), own_(secondConnection(db_)) {
    if (own_ == nullptr) {
        return;
    }
    try {
        automaticPages_ =
            db_.scalar("PRAGMA wal_autocheckpoint").intValue().value_or(sqliteAutomaticPages);
        db_.execute("PRAGMA wal_autocheckpoint=0");
    } catch (...) {
        own_.reset(); // the connection keeps checkpointing itself
        return;
    }
    try {
        thread_ = std::jthread([this](const std::stop_token& stop) { work(stop); });
    } catch (...) {
        restoreAutomatic();
        own_.reset();
    }
}

void WalCheckpointer::restoreAutomatic() noexcept {
    try {
        db_.execute("PRAGMA wal_autocheckpoint=" + std::to_string(automaticPages_));
    } catch (...) {
        // Only the log's length is at stake: the next walk, or closing, checkpoints it.
    }
}

WalCheckpointer::~WalCheckpointer() {
    if (own_ == nullptr) {
        return;
    }
    thread_.request_stop();
    requested_.notify_all();
    thread_.join();
    if (copyAtEnd_) {
        checkpoint(*own_); // whatever the last batches left, as the connection would have
    }
    restoreAutomatic();
}

void WalCheckpointer::request() {
    if (own_ == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(lock_);
        pending_ = true;
    }
    requested_.notify_all();
}

void WalCheckpointer::work(const std::stop_token& stop) {
    platform::setCurrentThreadName("wal checkpoint");
    std::unique_lock<std::mutex> guard(lock_);
    while (requested_.wait(guard, stop, [&] { return pending_; })) {
        pending_ = false;
        guard.unlock();
        checkpoint(*own_);
        guard.lock();
    }
}

} // namespace orvane
