/*
 * Checks the counts of cores and usable processors. The fixture tests build a small imitation of
 * the sysfs tree in a temporary folder and pass its path in, so their core counts do not depend on
 * the machine. The remaining tests query the real system, and the last one narrows its own
 * affinity in a forked child and reports back through the exit status.
 */
#include "Platform/ProcessorCores.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

// Read once, on the first call, and kept. That call has to come before any narrowing, and a forked
// child inherits the stored set.
const cpu_set_t& initialAffinity() {
    static const cpu_set_t affinity = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ::sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    return affinity;
}

class ProcessorCoresTest : public ::testing::Test {
protected:
    // Writes the two topology files of one logical processor: cpu(3, 0, 4) makes cpu3 a thread of
    // core 4 in package 0.
    void cpu(int number, int package, int core) {
        const auto topology = folder.path() / "devices" / "system" / "cpu" /
                              ("cpu" + std::to_string(number)) / "topology";
        std::filesystem::create_directories(topology);
        std::ofstream(topology / "physical_package_id") << package << "\n";
        std::ofstream(topology / "core_id") << core << "\n";
    }

    orvane::testing::TemporaryFolder folder;
};

// Core ids repeat between packages, so a core is the pair of package and id. The eight processors
// here form four pairs, where ids alone would give two.
TEST_F(ProcessorCoresTest, CountsDistinctCoresOfEveryPackage) {
    // Two packages of two cores with two threads each.
    int number = 0;
    for (int package = 0; package < 2; ++package) {
        for (int core = 0; core < 2; ++core) {
            cpu(number++, package, core);
            cpu(number++, package, core);
        }
    }
    // The name starts with "cpu" but no number follows, so it must not be taken for a processor.
    std::filesystem::create_directories(folder.path() / "devices" / "system" / "cpu" / "cpufreq");
    const ProcessorCores cores = processorCores(folder.path());
    EXPECT_EQ(cores.physicalCores, 4);
    EXPECT_EQ(cores.performanceCores, std::nullopt);
    EXPECT_GE(cores.activeProcessors, 1);
}

TEST_F(ProcessorCoresTest, AHybridProcessorReportsItsPerformanceCores) {
    // Performance cores 0 and 1 with two threads each, then four efficiency cores.
    cpu(0, 0, 0);
    cpu(1, 0, 0);
    cpu(2, 0, 4);
    cpu(3, 0, 4);
    for (int number = 4; number < 8; ++number) {
        // Core ids 12 to 15, one thread each. With ids 0 and 4 above, that makes six cores, and
        // the gaps between ids do not matter.
        cpu(number, 0, 8 + number);
    }
    std::filesystem::create_directories(folder.path() / "devices" / "cpu_core");
    // The range lists logical processors, not cores: its four threads share two cores.
    std::ofstream(folder.path() / "devices" / "cpu_core" / "cpus") << "0-3\n";
    const ProcessorCores cores = processorCores(folder.path());
    EXPECT_EQ(cores.performanceCores, 2);
    EXPECT_EQ(cores.physicalCores, 6);
}

TEST_F(ProcessorCoresTest, AnUnreadableTopologyGivesNoCoreCounts) {
    const ProcessorCores cores = processorCores(folder.path());
    // Unknown is reported as no value, never as zero cores.
    EXPECT_EQ(cores.physicalCores, std::nullopt);
    EXPECT_EQ(cores.performanceCores, std::nullopt);
}

TEST(ProcessorCores, ThisMachineHasCores) {
    const ProcessorCores cores = processorCores();
    ASSERT_TRUE(cores.physicalCores.has_value());
    EXPECT_GE(*cores.physicalCores, 1);
    EXPECT_LE(*cores.physicalCores, cores.activeProcessors);
    ASSERT_TRUE(cores.loadAverage.has_value());
    EXPECT_GE(*cores.loadAverage, 0.0);
}

TEST(ProcessorCores, CountsOnlyTheProcessorsThisProcessMayUse) {
    // These checks also fill the stored affinity before the fork. A count cached by the code under
    // test would be inherited by the child and fail its check there.
    ASSERT_EQ(processorCores().allowedProcessors, CPU_COUNT(&initialAffinity()));
    ASSERT_EQ(allowedProcessors(), CPU_COUNT(&initialAffinity()));
    // Narrowed in a child, so that the other tests keep every processor.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first processor already allowed, since processor 0 may lie outside the set and
        // the kernel would then refuse the request.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &initialAffinity())) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        // The child answers only through its exit status, and _exit keeps it from running on into
        // the other tests or the parent's exit handlers.
        const bool narrowed = ::sched_setaffinity(0, sizeof one, &one) == 0;
        ::_exit(narrowed && processorCores().allowedProcessors == 1 && allowedProcessors() == 1
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so a normal exit is required first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace orvane::platform
