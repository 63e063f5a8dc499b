#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Screens/SampleProcesses.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include <gtest/gtest.h>

namespace orvane::screens {
namespace {

// What a render offers for a process follows the fixture's session, not the id the drawing
// process happens to have in this run: Kestrin is the session's kestrin-app.
TEST(ScreenFixture, TheProtectionFactsAreTheSessionsNotTheDrawingProcesss) {
    ScreenModel screen;
    const ProtectionContext& facts = screen.model().policies().protection();
    EXPECT_EQ(facts, sampleProtection());
    for (const ProcessSample& process : sampleProcesses()) {
        const auto reason = ProtectedProcessPolicy::evaluate(process, facts, false, false).reason();
        EXPECT_EQ(reason == "Kestrin never applies policies to itself.",
                  process.name == "kestrin-app")
            << process.name;
    }
}

} // namespace
} // namespace orvane::screens
