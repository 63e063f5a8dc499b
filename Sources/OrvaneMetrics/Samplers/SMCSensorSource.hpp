#pragma once

#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Temperatures, fans and system power from a system management controller's four-character
// keys. This platform has no such controller, so the source exists only where a controller
// client is handed in. Discovers its temperature keys and fan count once and keeps them.
class SMCSensorSource : public ThermalSensorSource {
public:
    // One key's value as the controller client decodes it.
    struct KeyValue {
        // The four-character data type, such as "flt " or "sp78".
        std::string type;
        // The value as a number; absent for a type that is not numeric.
        std::optional<double> number;
    };

    // The controller as this source uses it; every read is serialised by the client.
    class KeyReader {
    public:
        virtual ~KeyReader() = default;
        // Every key the controller lists, in its index order.
        virtual std::vector<std::string> allKeys() = 0;
        // Absent when the key does not exist or cannot be read.
        virtual std::optional<KeyValue> read(const std::string& key) = 0;
    };

    SMCSensorSource(std::shared_ptr<KeyReader> reader, bool appleSilicon);

    const std::shared_ptr<KeyReader>& reader() const { return smc_; }

    Provenance provenance() const override { return Provenance::undocumentedSMC; }
    std::vector<SensorReading> temperatures() override;
    FanProbe fans() override;
    std::optional<double> systemPowerWatts() override;

private:
    std::vector<std::string> keys();
    std::optional<double> number(const std::string& key);

    std::shared_ptr<KeyReader> smc_;
    bool appleSilicon_;
    // Taken before the reader's own lock, never the other way round.
    std::mutex lock_;
    std::optional<std::vector<std::string>> temperatureKeys_;
    std::optional<long long> fanCount_;
};

} // namespace orvane
