#include "OrvaneApp/Model/ActionGate.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/OutcomeLog.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane {
namespace {

// One gate over a log of its own; what waited is counted and may start again.
struct GateUnderTest {
    OutcomeLog outcomes;
    int startsAsked = 0;
    bool somethingWaits = false;
    ActionGate gate{outcomes, [this] {
                        ++startsAsked;
                        return somethingWaits;
                    }};
};

TEST(ActionGate, RefusesASecondActionWithTheSentenceOfWhatHasToWait) {
    GateUnderTest test;
    EXPECT_TRUE(test.gate.notBusy("Restoring"));
    EXPECT_FALSE(test.outcomes.of(ActionArea::cleanup)) << "an open gate tells nothing";

    test.gate.begin("Moving 2 items to the quarantine");
    EXPECT_TRUE(test.gate.working());
    EXPECT_EQ(test.gate.activity(), "Moving 2 items to the quarantine");
    EXPECT_FALSE(test.gate.notBusy("Restoring"));
    EXPECT_EQ(test.outcomes.messageOf(ActionArea::cleanup), RemovalText::hasToWait("Restoring"));
    EXPECT_TRUE(test.outcomes.failed(ActionArea::cleanup));
    EXPECT_EQ(test.gate.activity(), "Moving 2 items to the quarantine")
        << "the refusal leaves the running action as it is";
}

TEST(ActionGate, FinishingOpensTheGateAndStartsWhatWaited) {
    for (const bool waiting : {false, true}) {
        GateUnderTest test;
        test.somethingWaits = waiting;
        test.gate.begin("Deleting 1 item permanently");
        EXPECT_EQ(test.gate.finish(), waiting);
        EXPECT_EQ(test.startsAsked, 1);
        EXPECT_FALSE(test.gate.working());
        EXPECT_FALSE(test.gate.activity());
    }
}

// An application that quits before its removal is said while it quits, and its end leaves
// the sentence of an action that runs meanwhile.
TEST(ActionGate, ASideActivityEndsWithoutTakingARunningActionsSentence) {
    GateUnderTest test;
    test.gate.beginSideActivity("Asking Editor to quit before it is removed");
    EXPECT_FALSE(test.gate.working());
    EXPECT_EQ(test.gate.activity(), "Asking Editor to quit before it is removed");
    test.gate.endSideActivity();
    EXPECT_FALSE(test.gate.activity());

    test.gate.begin("Moving \u201cOld\u201d to the quarantine");
    test.gate.endSideActivity();
    EXPECT_EQ(test.gate.activity(), "Moving \u201cOld\u201d to the quarantine");
    EXPECT_TRUE(test.gate.working());
}

} // namespace
} // namespace orvane
