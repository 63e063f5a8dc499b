/*
 * Checks values that AppModel derives from injected state: cleanup totals from the proposals and
 * the scan overview, quarantine totals from two lists, the tab request and section left by go(),
 * and the alerts picked for Activity. The model tests build a fixture, put state in through the
 * inject(...) setters or go(), and read the result back through the model's accessors, so the
 * expected numbers follow from the literals alone. The last two tests leave the model aside and
 * cover how ProductName turns raw bytes into a name and which firmware file wins.
 */
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTotals.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/SystemFacts/ProductName.hpp"
#include "Support/AppModelFixture.hpp"

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// modelOffers has three states: nullopt for no verdict, true for an offer and false for a refusal.
// The path is built from the id, so proposals with different ids have different paths.
CleanupProposal proposal(std::string id, std::int64_t bytes, bool autoSelectable,
                         std::optional<bool> modelOffers = std::nullopt,
                         bool containsOthers = false) {
    CleanupProposal made;
    made.id = id;
    made.path = "/home/ann/" + id;
    made.size.estimatedReclaimable = bytes;
    made.autoSelectable = autoSelectable;
    made.modelOffers = modelOffers;
    made.containsOtherProposals = containsOthers;
    return made;
}

TEST(AppModelOverview, CleanupTotalsCountEachVisibleProposalOnce) {
    struct Case {
        const char* name;
        std::vector<CleanupProposal> proposals;
        bool hasScanData;
        app::CleanupTotals expected;
    };
    // Fields left out of an expected value keep their defaults, so each row also checks that the
    // other totals stay untouched. In the second row a and c give 100 + 7 = 107, b adds 30 through
    // the model's offer, and all three count toward everything. In the third, adding the folder's
    // 500 bytes to the 200 of the proposal inside it would count the same space twice.
    const Case cases[] = {
        {"no proposals, scanned", {}, true, {.scanned = true}},
        {"recommended and a model's offer",
         {proposal("a", 100, true), proposal("b", 30, false, true), proposal("c", 7, true)},
         false,
         {.recommended = 107,
          .recommendedCount = 2,
          .yourCall = 30,
          .yourCallCount = 1,
          .everythingCount = 3}},
        {"a folder of other proposals counts only as one of everything",
         {proposal("folder", 500, true, true, true), proposal("inside", 200, true)},
         true,
         {.recommended = 200, .recommendedCount = 1, .everythingCount = 2, .scanned = true}},
        {"no verdict or a model's refusal counts only as one of everything",
         {proposal("a", 100, false), proposal("b", 50, false, false)},
         true,
         {.everythingCount = 2, .scanned = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each row keeps one row's proposals and overview out of the next.
        testing::AppModelFixture fixture;
        auto& model = fixture.model();
        inject(model.cleanup()).setProposals(c.proposals);
        StorageOverview overview;
        overview.hasScanData = c.hasScanData;
        inject(model.index()).setOverview(overview);
        EXPECT_EQ(model.cleanupTotals(), c.expected);
    }
}

TEST(AppModelOverview, CleanupTotalsWithoutAnOverviewAreNotScanned) {
    testing::AppModelFixture fixture;
    EXPECT_EQ(fixture.model().cleanupTotals(), app::CleanupTotals{});
}

TEST(AppModelOverview, QuarantineTotalsAddBothQuarantines) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    EXPECT_EQ(model.quarantine().quarantineTotals(), QuarantineTotals{});
    inject(model.quarantine()).setQuarantine(std::vector<QuarantinedItem>(2));
    inject(model.quarantine()).setQuarantineBytes(1000);
    // The bytes of the first quarantine come from a separate setter, while those of the system
    // entries are summed one by one. With system[1] left unset the sum is 1000 + 5 + 20 = 1025,
    // and the count is 2 + 3 = 5.
    std::vector<SystemData::QuarantinedEntry> system(3);
    system[0].bytes = 5;
    system[2].bytes = 20;
    inject(model.quarantine()).setSystemQuarantine(system);
    EXPECT_EQ(model.quarantine().quarantineTotals(), (QuarantineTotals{.count = 5, .bytes = 1025}));
}

// The request is there before the section changes, and asking again reaches the screen again.
TEST(AppModelOverview, GoSetsTheTabRequestBeforeTheSection) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    QSignalSpy requests(&model, &AppModel::tabRequestDidChange);
    QSignalSpy sections(&model, &AppModel::sectionDidChange);
    std::vector<std::optional<TabRequest>> seenBySection;
    // The request is copied while the section signal is being delivered. Reading it after go() has
    // returned could not tell which of the two was set first.
    QObject::connect(&model, &AppModel::sectionDidChange,
                     [&] { seenBySection.push_back(model.tabRequest()); });

    model.go(AppSection::cleanup, 1);
    // Repeating the same call raises the request signal again but not the section signal, since
    // the section is already cleanup.
    model.go(AppSection::cleanup, 1);
    EXPECT_EQ(requests.count(), 2);
    EXPECT_EQ(sections.count(), 1);
    ASSERT_EQ(seenBySection.size(), 1u);
    ASSERT_TRUE(seenBySection[0].has_value());
    EXPECT_EQ(seenBySection[0]->section, AppSection::cleanup);
    EXPECT_EQ(seenBySection[0]->tab, 1);

    // Going somewhere without a tab leaves the earlier request in place. A request can therefore
    // name a section other than the current one, and its reader has to compare the two.
    model.go(AppSection::activity);
    EXPECT_EQ(requests.count(), 2);
    EXPECT_EQ(model.section(), AppSection::activity);
    ASSERT_TRUE(model.tabRequest().has_value());
    EXPECT_EQ(model.tabRequest()->section, AppSection::cleanup);
}

TEST(AppModelOverview, ActivityAlertsMatchTheirKindsAsPrefixes) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    // A kind belongs when it starts with one of the alert names, so "memory-pressure-x" is shown.
    // "thermal" and "runaway" are shorter than the names they resemble and do not match.
    const std::vector<std::pair<std::string, bool>> kinds = {
        {"runaway-cpu:1234", true},  {"memory-growth:Safari", true}, {"memory-pressure", true},
        {"high-power", true},        {"thermal-sustained", true},    {"thermal", false},
        {"runaway", false},          {"disk-low:/", false},          {"battery-drain", false},
        {"memory-pressure-x", true},
    };
    std::vector<SystemAlert> alerts;
    std::vector<std::string> expected;
    // The expected kinds are collected in input order, so the comparison also fails if the filter
    // reorders alerts.
    for (const auto& [kind, belongs] : kinds) {
        SystemAlert alert;
        alert.id = "id-" + kind;
        alert.kind = kind;
        alerts.push_back(alert);
        if (belongs) {
            expected.push_back(kind);
        }
    }
    inject(model.live()).setActiveAlerts(alerts);
    std::vector<std::string> shown;
    for (const auto& alert : model.live().activityAlerts()) {
        shown.push_back(alert.kind);
    }
    EXPECT_EQ(shown, expected);
}

TEST(ProductName, IsTheTextBeforeTheFirstZeroByteTrimmed) {
    // Strings with embedded zero bytes need an explicit length, because construction from a plain
    // literal would stop at the first zero. The first is 11 characters and 3 zeros, hence 14. A
    // zero at the very start leaves no text and gives nullopt, as blanks alone do, and the invalid
    // byte FF becomes the UTF-8 replacement character.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {std::string("ThinkPad X1\0\0\0", 14), "ThinkPad X1"},
        {" \tRaspberry Pi 4 Model B\t ", "Raspberry Pi 4 Model B"},
        {std::string("\0name", 5), std::nullopt},
        {" \t ", std::nullopt},
        {"", std::nullopt},
        {"Caf\xC3\xA9 \xFF", "Caf\xC3\xA9 \xEF\xBF\xBD"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(ProductName::fromBytes(bytes), expected) << bytes;
    }
}

TEST(ProductName, ComesFromTheFirmwareFiles) {
    testing::TemporaryFolder root;
    const auto write = [&](const std::string& file, const std::string& bytes) {
        std::filesystem::create_directories((root.path() / file).parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the next read.
        std::ofstream(root.path() / file, std::ios::binary) << bytes;
    };
    EXPECT_EQ(ProductName::read(root.path()), std::nullopt);
    write("proc/device-tree/model", std::string("Raspberry Pi 5\0", 15));
    EXPECT_EQ(ProductName::read(root.path()), "Raspberry Pi 5");
    // With both files present the DMI name wins over the device tree, and its trailing newline is
    // trimmed.
    write("sys/class/dmi/id/product_name", "20XW0055GE\n");
    EXPECT_EQ(ProductName::read(root.path()), "20XW0055GE");
}

} // namespace
} // namespace orvane
