#include "KestrinSession.hpp"
#include "Support/ReadOnlyBind.hpp"

#include <gtest/gtest.h>
#include <string>

namespace orvane::testing {
namespace {

// A folder of the home bound read-only after one of its files went to the quarantine: what
// is in it cannot be quarantined and what came from it cannot be put back, and each refusal
// says so and where the item stays, not that it lies on another volume.
TEST(ReadOnlyFolderTest, RemovingFromItAndRestoringIntoItSayItIsReadOnly) {
    const KestrinSession session;
    std::string why;
    auto shelf = ReadOnlyBind::make(session.home(), "Shelf", why);
    if (!shelf) {
        GTEST_SKIP() << why;
    }
    session.writeFile(shelf->path() + "/old.log", "old");
    session.writeFile(shelf->path() + "/kept.log", "kept");
    const auto removed = session.run({"remove", shelf->path() + "/kept.log", "--confirm"});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    const double id =
        *removed.json()["moved_to_quarantine"]->arrayValue()->at(0)["quarantine_id"]->numberValue();
    if (!shelf->bind(why)) {
        GTEST_SKIP() << why;
    }
    const std::string readOnly = "The folder “" + shelf->path() +
                                 "” is read-only, so nothing can be taken out of it or put back "
                                 "in it.";

    const auto refused = session.run({"remove", shelf->path() + "/old.log", "--confirm"});
    const auto& problems = *refused.json()["problems"]->arrayValue();
    ASSERT_EQ(problems.size(), 1U) << refused.out << refused.err;
    EXPECT_EQ(*problems[0]["why"]->stringValue(),
              readOnly + " Nothing was moved: it stays where it is.");
    EXPECT_EQ(KestrinSession::readFile(shelf->path() + "/old.log"), "old");

    const auto restored =
        session.run({"quarantine", "restore", std::to_string(static_cast<long>(id))});
    const auto& results = *restored.json().arrayValue();
    ASSERT_EQ(results.size(), 1U) << restored.out << restored.err;
    EXPECT_EQ(*results[0]["error"]->stringValue(),
              readOnly + " The item was kept in the quarantine.");
    EXPECT_EQ(session.run({"quarantine"}).json()["items"]->arrayValue()->size(), 1U);

    shelf->unbind();
    const auto back = session.run({"quarantine", "restore", std::to_string(static_cast<long>(id))});
    EXPECT_EQ(back.status, 0) << back.out << back.err;
    EXPECT_EQ(KestrinSession::readFile(shelf->path() + "/kept.log"), "kept");
}

} // namespace
} // namespace orvane::testing
