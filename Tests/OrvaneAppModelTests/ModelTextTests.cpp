/*
 * Pins the exact wording of two sets of texts: the titles of the capabilities and the sentences
 * for failed policy changes. Both tests compare a table of expected strings with what the
 * functions return, so a change of wording has to be made in the table too.
 */
#include "OrvaneApp/Model/Activity/PolicyFailureText.hpp"
#include "OrvaneApp/Model/SystemFacts/CapabilityTitle.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(CapabilityTitle, EveryIdentifierHasItsTitle) {
    const std::pair<CapabilityID, const char*> rows[] = {
        {CapabilityID::cpuUsage, "CPU usage"},
        {CapabilityID::perCoreCPU, "Per-core CPU"},
        {CapabilityID::gpuUsage, "GPU usage"},
        {CapabilityID::memoryPressure, "Memory pressure"},
        {CapabilityID::swap, "Swap activity"},
        {CapabilityID::cpuTemperature, "CPU temperature"},
        {CapabilityID::gpuTemperature, "GPU temperature"},
        {CapabilityID::ssdTemperature, "SSD temperature"},
        {CapabilityID::batteryTemperature, "Battery temperature"},
        {CapabilityID::fanSpeed, "Fan speed"},
        {CapabilityID::thermalState, "Thermal state"},
        {CapabilityID::battery, "Battery status"},
        {CapabilityID::batteryHealth, "Battery health"},
        {CapabilityID::chargeLimitNative, "Built-in system charge limit"},
        {CapabilityID::chargeLimitControl, "Kestrin charge limit"},
        {CapabilityID::perProcessEnergy, "Per-process energy"},
        {CapabilityID::perProcessNetwork, "Per-process network"},
        {CapabilityID::perProcessDiskIO, "Per-process disk I/O"},
        {CapabilityID::systemNetwork, "Network throughput"},
        {CapabilityID::smartHealth, "SSD health (SMART)"},
        {CapabilityID::fullDiskAccess, "Folder access"},
        {CapabilityID::processPriorityControl, "Process priority control"},
        {CapabilityID::processThrottling, "CPU throttling"},
        {CapabilityID::localModelMetal, "Local AI GPU acceleration"},
        {CapabilityID::docker, "Docker"},
    };
    // This has to stop the test, not just record a failure: the loop indexes allCapabilityIDs by
    // the table's length, so a longer table would read past its end.
    ASSERT_EQ(std::size(rows), allCapabilityIDs.size());
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        // The rows stand in the order of allCapabilityIDs, so a new identifier needs its row at
        // the same position. Together with the equal lengths this shows that no identifier lacks a
        // title.
        EXPECT_EQ(rows[index].first, allCapabilityIDs[index]);
        EXPECT_EQ(capabilityTitle(rows[index].first), rows[index].second);
    }
}

TEST(PolicyFailureText, SentencesInsertNameAndTextUnchanged) {
    using R = PolicyFailure::Reason;
    struct Case {
        PolicyFailure failure;
        const char* name;
        const char* sentence;
    };
    // Names and texts go in as they are, neither trimmed nor replaced. An empty name leaves two
    // spaces in “The confirmation for  expired”, and the text “ a reason ” keeps its blanks after
    // “is protected:”. The sentence for invalidParameter uses the text but not the name, and the
    // one for experimentalDisabled uses neither.
    const Case cases[] = {
        {PolicyFailure(R::protectedProcess, "it plays audio"), "mpv",
         "mpv is protected: it plays audio"},
        {PolicyFailure(R::invalidParameter, "nice must be 1…20"), "mpv",
         "Invalid setting: nice must be 1…20"},
        {PolicyFailure(R::systemError, "Operation not permitted"), "mpv",
         "The system refused the change for mpv: Operation not permitted"},
        {PolicyFailure(R::notAuthorized), "mpv",
         "The confirmation for mpv expired. Please confirm again."},
        {PolicyFailure(R::notAuthorized), "",
         "The confirmation for  expired. Please confirm again."},
        {PolicyFailure(R::processGone), "",
         " is no longer running (or its process ID now belongs to a different process), so "
         "nothing was changed."},
        {PolicyFailure(R::experimentalDisabled), "mpv",
         "CPU throttling is experimental and turned off in Settings."},
        {PolicyFailure(R::irreversibleNotAcknowledged), "mpv",
         "Raising the nice value cannot be undone without administrator rights, and was not "
         "acknowledged."},
        {PolicyFailure(R::protectedProcess, " a reason "), " name",
         " name is protected:  a reason "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.failure, c.name), c.sentence);
    }
}

} // namespace
} // namespace orvane
