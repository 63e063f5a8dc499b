/*
 * Checks that sysctl-style names are answered from proc and sys files. KernelParameters gets a
 * temporary folder as its root, and a test writes the files there and asks for integers, strings
 * or structures by name. A source that is missing, malformed or out of range has to give an empty
 * optional, not a zero or a guess. The last test uses the real root and compares the answers with
 * what the C library reports.
 */
#include "OrvaneMetrics/System/KernelParameters.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace orvane {
namespace {

// `relative` must not start with a slash: joining an absolute path would discard the temporary
// root and write to the real one. Writing a file again replaces its content.
void write(const testing::TemporaryFolder& root, const std::string& relative,
           const std::string& text) {
    auto path = root.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A machine with two fast cores of two threads each and two slow single-thread cores.
void writeHybridMachine(const testing::TemporaryFolder& root) {
    write(root, "proc/stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 5\n");
    write(root, "proc/meminfo",
          "MemTotal:       16000000 kB\nSwapTotal:        2048 kB\nSwapFree:         1024 kB\n");
    write(root, "proc/cpuinfo", "processor\t: 0\nmodel name\t: Example CPU 9000\n");
    write(root, "proc/sys/kernel/osrelease", "6.1.0-test-amd64\n");
    write(root, "sys/class/dmi/id/product_name", "Example Laptop 14\n");
    write(root, "sys/devices/system/cpu/online", "0-5\n");
    // The index is the logical processor. Processors 0 and 1 share core 0, and 2 and 3 share core
    // 1, while 4 and 5 have a core each: six logical processors on four cores. Two distinct
    // capacities make two performance levels.
    const int cores[] = {0, 0, 1, 1, 2, 3};
    const int capacities[] = {1024, 1024, 1024, 1024, 512, 512};
    for (int cpu = 0; cpu < 6; ++cpu) {
        std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
        write(root, folder + "topology/core_id", std::to_string(cores[cpu]) + "\n");
        write(root, folder + "topology/physical_package_id", "0\n");
        write(root, folder + "cpu_capacity", std::to_string(capacities[cpu]) + "\n");
    }
}

TEST(KernelParameters, NamesAreReadFromTheFixtureTree) {
    testing::TemporaryFolder root;
    writeHybridMachine(root);
    KernelParameters sysctl(root.path());

    // Level 0 is the faster group: four logical processors on cores 0 and 1. Level 1 has two on
    // cores 2 and 3. There is no level 2, so that name is absent.
    const std::pair<const char*, std::optional<std::int64_t>> integers[] = {
        {"hw.logicalcpu", 6},
        {"hw.physicalcpu", 4},
        {"hw.nperflevels", 2},
        {"hw.perflevel0.logicalcpu", 4},
        {"hw.perflevel0.physicalcpu", 2},
        {"hw.perflevel1.logicalcpu", 2},
        {"hw.perflevel1.physicalcpu", 2},
        {"hw.memsize", 16000000LL * 1024},
        // No source here: absent, never a made-up number.
        {"kern.memorystatus_vm_pressure_level", std::nullopt},
        {"hw.perflevel2.logicalcpu", std::nullopt},
        {"no.such.name", std::nullopt},
    };
    for (const auto& [name, expected] : integers) {
        EXPECT_EQ(sysctl.integer(name), expected) << name;
    }
    EXPECT_EQ(sysctl.string("hw.model"), "Example Laptop 14");
    EXPECT_EQ(sysctl.string("machdep.cpu.brand_string"), "Example CPU 9000");
    EXPECT_EQ(sysctl.string("kern.osversion"), "6.1.0-test-amd64");
    // A name that holds a number is not turned into text; asking for it as a string gives nothing.
    EXPECT_EQ(sysctl.string("hw.logicalcpu"), std::nullopt);

    EXPECT_EQ(sysctl.value("kern.boottime", KernelParameters::TimeValue{}),
              (KernelParameters::TimeValue{1700000000, 0}));
    // The second argument picks the type of the result and is not a fallback: an unknown name
    // gives an empty optional, not the value passed in.
    EXPECT_EQ(sysctl.value("kern.sleeptime", KernelParameters::TimeValue{}), std::nullopt);
    auto swap = sysctl.value("vm.swapusage", KernelParameters::SwapUsage{});
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->total, 2048u * 1024);
    EXPECT_EQ(swap->available, 1024u * 1024);
    // Used swap is derived as total minus free: (2048 - 1024) kB is 1048576 bytes.
    EXPECT_EQ(swap->used, 1024u * 1024);
}

TEST(KernelParameters, MissingOrMalformedSourcesAreAbsent) {
    testing::TemporaryFolder root;
    KernelParameters empty(root.path());
    EXPECT_EQ(empty.integer("hw.logicalcpu"), std::nullopt);
    EXPECT_EQ(empty.string("hw.model"), std::nullopt);
    EXPECT_EQ(empty.value("kern.boottime", KernelParameters::TimeValue{}), std::nullopt);
    EXPECT_EQ(empty.value("vm.swapusage", KernelParameters::SwapUsage{}), std::nullopt);

    write(root, "proc/stat", "btime 99999999999999999999999\n");
    // This total still fits in 64 unsigned bits, but multiplying it by 1024 to get bytes would
    // overflow, so the whole structure has to be absent.
    write(root, "proc/meminfo", "SwapTotal: 18446744073709551615 kB\nSwapFree: 0 kB\n");
    // A range that runs backwards is malformed and does not count as zero processors.
    write(root, "sys/devices/system/cpu/online", "3-1\n");
    write(root, "sys/class/dmi/id/product_name", "\n");
    // The same object is asked again after the files were written, and further down it has to see
    // the new processor list, so answers must not be cached from the first calls.
    EXPECT_EQ(empty.value("kern.boottime", KernelParameters::TimeValue{}), std::nullopt);
    EXPECT_EQ(empty.value("vm.swapusage", KernelParameters::SwapUsage{}), std::nullopt);
    EXPECT_EQ(empty.integer("hw.logicalcpu"), std::nullopt);
    EXPECT_EQ(empty.string("hw.model"), std::nullopt);

    // One kind of processor is one performance level.
    write(root, "sys/devices/system/cpu/online", "0-1\n");
    // No topology or capacity files exist here, so the processor list alone has to be enough for
    // one level that holds both processors.
    EXPECT_EQ(empty.integer("hw.nperflevels"), 1);
    EXPECT_EQ(empty.integer("hw.perflevel0.logicalcpu"), 2);
    EXPECT_EQ(empty.integer("hw.perflevel1.logicalcpu"), std::nullopt);
}

TEST(KernelParameters, ATrailingNulIsTrimmedLikeABlank) {
    testing::TemporaryFolder root;
    // The length is given because a constructor taking only the pointer would stop at the zero
    // byte. The byte comes after the line break here and before it in the next file, so both
    // places are covered.
    write(root, "sys/devices/system/cpu/online", std::string("0-2\n\0", 5));
    write(root, "proc/stat", std::string("btime 1700000000\0\n", 18));
    KernelParameters sysctl(root.path());
    EXPECT_EQ(sysctl.integer("hw.logicalcpu"), 3);
    EXPECT_EQ(sysctl.value("kern.boottime", KernelParameters::TimeValue{}),
              (KernelParameters::TimeValue{1700000000, 0}));
}

TEST(KernelParameters, TheRealMachineAnswers) {
    KernelParameters sysctl;
    // Both sides count the processors that are online, not all that are installed.
    EXPECT_EQ(sysctl.integer("hw.logicalcpu"), ::sysconf(_SC_NPROCESSORS_ONLN));
    auto boot = sysctl.value("kern.boottime", KernelParameters::TimeValue{});
    ASSERT_TRUE(boot);
    // The boot time depends on the machine, so this only rules out a value that is not a plausible
    // count of seconds since 1970.
    EXPECT_GT(boot->seconds, 1'000'000'000);
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // The kernel's release string from uname is the same text the fixture test supplies through
    // proc/sys/kernel/osrelease.
    EXPECT_EQ(sysctl.string("kern.osversion"), std::string(names.release));
    EXPECT_TRUE(sysctl.value("vm.swapusage", KernelParameters::SwapUsage{}));
}

} // namespace
} // namespace orvane
