#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"
#include "Platform/FileEventSource.hpp"
#include "Support/TemporaryFolder.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::testing {

// What the scripted source says about itself and what it was asked; shared between the
// test and every source the watcher makes, since the watcher owns the sources.
struct SourceScript {
    std::mutex lock;
    std::optional<std::string> history = "11111111-2222-4333-8444-555555555555";
    bool failCreate = false;
    bool failStart = false;
    std::uint64_t latestID = 0;

    int starts = 0;
    int stops = 0;
    std::vector<std::string> paths;
    std::uint64_t since = 0;
    double latency = 0;
    platform::FileEventSource::Deliver deliver;
    std::uint64_t nextID = 1;

    // Plays the platform: delivers one batch, numbering events from the script's counter.
    void send(std::vector<platform::FileEvent> events) {
        platform::FileEventSource::Deliver target;
        {
            std::lock_guard guard(lock);
            for (auto& event : events) {
                event.id = nextID++;
            }
            if (!events.empty()) {
                latestID = events.back().id;
            }
            target = deliver;
        }
        if (target) {
            target(std::move(events));
        }
    }
};

// A file-event source the test drives by hand through its script.
class ScriptedEventSource final : public platform::FileEventSource {
public:
    explicit ScriptedEventSource(std::shared_ptr<SourceScript> script)
        : script_(std::move(script)) {}

    void start(const std::vector<std::string>& paths, std::uint64_t sinceID, double latency,
               Deliver deliver) override {
        std::lock_guard guard(script_->lock);
        if (script_->failStart) {
            throw std::system_error(std::make_error_code(std::errc::too_many_files_open));
        }
        ++script_->starts;
        script_->paths = paths;
        script_->since = sinceID;
        script_->latency = latency;
        script_->deliver = std::move(deliver);
        running_ = true;
    }
    void stop() noexcept override {
        std::lock_guard guard(script_->lock);
        if (running_) {
            running_ = false;
            ++script_->stops;
            script_->deliver = nullptr;
        }
    }
    void flush() override {}
    std::uint64_t latestEventID() const noexcept override {
        std::lock_guard guard(script_->lock);
        return script_->latestID;
    }
    std::optional<std::string> historyIdentifier() const override {
        std::lock_guard guard(script_->lock);
        return script_->history;
    }

private:
    std::shared_ptr<SourceScript> script_;
    bool running_ = false;
};

// A storage index in a temporary data folder, a scripted source and a clock the test sets.
struct WatcherHarness {
    WatcherHarness()
        : index(std::make_shared<StorageIndex>(AppPaths(folder.path()))),
          script(std::make_shared<SourceScript>()) {}

    std::unique_ptr<FileEventWatcher> makeWatcher() {
        auto source = [script = script]() -> std::unique_ptr<platform::FileEventSource> {
            if (script->failCreate) {
                return nullptr;
            }
            return std::make_unique<ScriptedEventSource>(script);
        };
        return std::make_unique<FileEventWatcher>(index, source,
                                                  [this] { return Date(now.load()); });
    }

    Database& db() const { return *index->db(); }
    void advance(double seconds) { now.store(now.load() + seconds); }

    TemporaryFolder folder;
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<SourceScript> script;
    std::atomic<double> now{1'700'000'000.25};
};

} // namespace orvane::testing
