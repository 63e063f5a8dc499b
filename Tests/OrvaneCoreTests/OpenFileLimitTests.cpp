#include "OrvaneCore/Application/OpenFileLimit.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace orvane {
namespace {

using OpenFileLimit::Limits;

TEST(OpenFileLimit, RaisesTheSoftLimitUpToTheHardLimit) {
    struct Case {
        std::optional<Limits> current;
        std::uint64_t target;
        std::optional<Limits> written; // nothing: the limit is left alone
    };
    const Case cases[] = {
        {Limits{256, OpenFileLimit::unlimited}, 8192, Limits{8192, OpenFileLimit::unlimited}},
        {Limits{10240, OpenFileLimit::unlimited}, 8192, std::nullopt},
        {Limits{8192, 8192}, 8192, std::nullopt},
        {Limits{256, 4096}, 8192, Limits{4096, 4096}},
        {std::nullopt, 8192, std::nullopt}, // the limit cannot be read
    };
    for (const auto& test : cases) {
        std::optional<Limits> written;
        OpenFileLimit::SystemCalls calls{[&] { return test.current; },
                                         [&](const Limits& limits) { written = limits; }};
        OpenFileLimit::raise(test.target, calls);
        EXPECT_EQ(written, test.written);
    }
}

TEST(OpenFileLimit, NeverFails) {
    OpenFileLimit::SystemCalls throwing{
        []() -> std::optional<Limits> { throw std::runtime_error("read failed"); },
        [](const Limits&) {}};
    EXPECT_NO_THROW(OpenFileLimit::raise(8192, throwing));
}

TEST(OpenFileLimit, RealLimitIsNeverLowered) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);

    OpenFileLimit::raise(1);

    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    EXPECT_EQ(OpenFileLimit::SystemCalls::system().read(),
              (Limits{before.rlim_cur, before.rlim_max}));
}

} // namespace
} // namespace orvane
