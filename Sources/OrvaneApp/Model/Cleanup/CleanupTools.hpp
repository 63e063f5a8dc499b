#pragma once

#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"
#include "OrvaneStorage/NativeCleanup/ToolReclaim.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class ActionGate;
class AppClock;
class AuditLog;
class NativeCommandRunner;
class OutcomeLog;

// What each developer tool's own clean-up would free, by tool; none where it could not say.
using ToolEstimates = std::map<NativeCommandID, std::optional<ToolReclaim>>;

// The Clean up area's tool clean-ups: what each developer tool's own clean-up would free and
// one confirmed run of it at a time, and the package manager's downloaded package files and
// their "apt-get clean" through the system helper. Owned by `AppModel`; lives on the GUI
// thread. Screens read the fields and call the operations; only the room writes the fields,
// and `CleanupToolsInjection` for tests and renders.
class CleanupTools : public QObject {
    Q_OBJECT
    friend class CleanupToolsInjection;

    // The developer tool whose confirmed clean-up runs.
    ORVANE_OBSERVED_READONLY(std::optional<NativeCommandID>, runningNative, RunningNative,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(ToolEstimates, toolReclaim, ToolReclaim, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, toolReclaimLoading, ToolReclaimLoading, CompareEqual)
    // The package manager's downloaded package files, while apt-get is installed and the
    // folder holds some; `packageDownloadsMeasured` once they were looked for.
    ORVANE_OBSERVED_READONLY(std::optional<PackageDownloads::Files>, packageDownloads,
                             PackageDownloads, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, packageDownloadsMeasured, PackageDownloadsMeasured, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, cleaningPackageDownloads, CleaningPackageDownloads, CompareEqual)

public:
    // What the room is built over, fixed for its life. The clock, the outcome log and the action
    // gate must outlive it; `systemRoot` is the folder the package manager's files are read
    // below ("/" but in tests).
    struct Parts {
        std::string home;
        std::string systemRoot;
        AppClock& clock;
        OutcomeLog& outcomes;
        ActionGate& actionGate;
        std::shared_ptr<AuditLog> audit;
    };

    // What the room reads from the rest of the model, each answered afresh on every call.
    struct Surroundings {
        // The developer tools' runner, once the storage side opened.
        std::function<std::shared_ptr<NativeCommandRunner>()> toolRunner;
        // Whether a system helper can be reached at all, and its client, which runs the
        // package manager's clean-up as root.
        std::function<bool()> hasSystemHelper;
        std::function<SysHelperClient()> systemHelperClient;
    };

    CleanupTools(Parts parts, Surroundings surroundings);
    ~CleanupTools() override;

    // Where the room's work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);

    // The developer tools' runner, once the storage side opened; the screens ask it which tools
    // are installed.
    std::shared_ptr<NativeCommandRunner> toolRunner() const { return surroundings_.toolRunner(); }
    // Estimates what each installed developer tool would free (again with `force`).
    void measureToolCleanups(bool force);
    // Runs one confirmed developer-tool command; the confirmation is stamped now. Its end is
    // announced with `toolCommandRan`.
    void runNativeCommand(NativeCommandID id);
    // How long a forced measurement asked for during another waits before it tries again.
    static constexpr std::chrono::seconds measurementRetry{3};
    // Looks for the package manager's downloaded package files (again with `force`).
    void measurePackageDownloads(bool force);
    // Runs the confirmed "apt-get clean" as root through the system helper, says what it
    // changed and measures the files again.
    void cleanPackageDownloads();

Q_SIGNALS:
    // A developer tool's clean-up ran and its estimates are being measured again: what is on
    // disk has changed.
    void toolCommandRan();

private:
    std::string home_;
    std::string systemRoot_;
    AppClock& clock_;
    OutcomeLog& outcomes_;
    ActionGate& actionGate_;
    std::shared_ptr<AuditLog> audit_;
    Surroundings surroundings_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
};

} // namespace orvane
