#pragma once
// An application model over the real backend in a temporary folder that samples a simulated
// machine, with virtual time moving for the model and the machine together.

#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/SimulatedMachine.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// A model over the real backend in a temporary folder, sampling a simulated machine; virtual
// time moves for the model and the machine together, one engine pass per step.
class SimulatedMachineModel {
public:
    // `prepare` sees the services before the model is built on them (to store settings, to
    // give a notifier).
    explicit SimulatedMachineModel(SimulatedMachine::Parts parts = {},
                                   const std::function<void(AppModelServices&)>& prepare = {})
        : machine(fixture.clock.now(), parts) {
        AppModelServicesSetup setup = fixture.setup();
        setup.clock = machine.clock();
        setup.engineEnvironment = machine.environment();
        AppModelServices services = makeAppModelServices(setup);
        services.host.root = machine.root();
        if (prepare) {
            prepare(services);
        }
        model = std::make_unique<AppModel>(std::move(services), fixture.clock);
    }
    ~SimulatedMachineModel() {
        model.reset();
        finishBackgroundWork();
    }

    // Starts the model and waits until its first snapshot (the engine's first pass) is in.
    void start() {
        model->start();
        fixture.clock.advance(0);
        machine.waitForPass(1);
        waitForSnapshotAt(machine.now());
    }

    // Moves both clocks on by `seconds` at a time until `total` seconds have passed, each step
    // one engine pass whose snapshot the model has taken in.
    void run(double total, double seconds = 2) {
        for (double passed = 0; passed < total; passed += seconds) {
            const std::size_t passes = machine.sleeps().size();
            fixture.clock.advance(seconds);
            machine.advance(seconds);
            machine.waitForPass(passes + 1);
            waitForSnapshotAt(machine.now());
        }
    }

    // Runs the GUI thread's events until the model shows the snapshot taken at `time`.
    void waitForSnapshotAt(Date time) {
        while (model->live().snapshot().time.secondsSince1970 != time.secondsSince1970) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

    std::vector<SamplePoint> history(const std::string& metric) {
        return model->timeSeries()->query(metric, "", Date(0), machine.now().addingSeconds(1),
                                          SeriesResolution::raw);
    }

    AppModelFixture fixture;
    SimulatedMachine machine;
    std::unique_ptr<AppModel> model;
};

} // namespace orvane::testing
