#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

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

// The refusal is told on the screen that asked, not on the one whose action runs.
TEST(ActionGate, RefusesASecondActionWithTheSentenceOfWhatHasToWait) {
    GateUnderTest test;
    EXPECT_TRUE(test.gate.notBusy("Restoring", ActionArea::quarantine));
    EXPECT_FALSE(test.outcomes.of(ActionArea::quarantine)) << "an open gate tells nothing";
    EXPECT_FALSE(test.gate.askedIn());

    test.gate.begin("Moving 2 items to the quarantine", ActionArea::cleanup);
    EXPECT_TRUE(test.gate.working());
    EXPECT_EQ(test.gate.askedIn(), ActionArea::cleanup);
    EXPECT_EQ(test.gate.activity(), "Moving 2 items to the quarantine");
    EXPECT_FALSE(test.gate.notBusy("Restoring", ActionArea::quarantine));
    EXPECT_EQ(test.outcomes.messageOf(ActionArea::quarantine), RemovalText::hasToWait("Restoring"));
    EXPECT_TRUE(test.outcomes.failed(ActionArea::quarantine));
    EXPECT_FALSE(test.outcomes.of(ActionArea::cleanup));
    EXPECT_EQ(test.gate.activity(), "Moving 2 items to the quarantine")
        << "the refusal leaves the running action as it is";
    EXPECT_EQ(test.gate.askedIn(), ActionArea::cleanup);
}

TEST(ActionGate, FinishingOpensTheGateAndStartsWhatWaited) {
    for (const bool waiting : {false, true}) {
        GateUnderTest test;
        test.somethingWaits = waiting;
        test.gate.begin("Deleting 1 item permanently", ActionArea::quarantine);
        EXPECT_EQ(test.gate.finish(), waiting);
        EXPECT_EQ(test.startsAsked, 1);
        EXPECT_FALSE(test.gate.working());
        EXPECT_FALSE(test.gate.askedIn());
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

    test.gate.begin("Moving \u201cOld\u201d to the quarantine", ActionArea::disk);
    test.gate.endSideActivity();
    EXPECT_EQ(test.gate.activity(), "Moving \u201cOld\u201d to the quarantine");
    EXPECT_TRUE(test.gate.working());
}

} // namespace
} // namespace orvane
