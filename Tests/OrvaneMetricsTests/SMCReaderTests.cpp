/*
 * Tests reading controller keys through an exchange function that takes one record and returns
 * one, so no hardware is needed. The fake decodes each question, answers from its tables and
 * counts the call, and the count shows whether the reader used its cache or refused a key without
 * asking. Key codes, record offsets and number decodings are checked directly, without the fake.
 * The exchange function keeps a pointer to its FakeController, which must therefore outlive the
 * reader.
 */
#include "OrvaneMetrics/SMC/SMCReader.hpp"

#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

// A controller in memory, answering the three commands as the real one does; it counts the
// exchanges it is asked for. No controller exists on this system.
class FakeController {
public:
    struct Key {
        std::string type;
        std::vector<std::uint8_t> bytes;
        // Any other number replaces the real size in the answer, so a key can claim 33 bytes while
        // holding one.
        std::uint32_t reportedSize = 0; // 0: the size of `bytes`
    };

    std::map<std::string, Key> keys;
    std::vector<std::string> order;
    // Positions in `order` that answer with an error although they are in range.
    std::vector<std::uint32_t> failingIndexes;
    int exchanges = 0;

    SMCReader::Exchange exchange() {
        return [this](const SMCReader::Record& record) -> std::optional<SMCReader::Record> {
            ++exchanges;
            auto question = SMCReader::decode(record);
            // The answer starts as a copy of the question, so fields not set below go back as they
            // were asked.
            SMCReader::Fields answer = question;
            if (question.command == SMCReader::keyAtIndex) {
                if (question.index >= order.size() ||
                    std::find(failingIndexes.begin(), failingIndexes.end(), question.index) !=
                        failingIndexes.end()) {
                    answer.result = 0x84;
                } else {
                    answer.key = SMCReader::code(order[question.index]);
                }
                return SMCReader::encode(answer);
            }
            auto found = keys.find(SMCReader::text(question.key));
            if (found == keys.end()) {
                answer.result = 0x84; // key not found
                return SMCReader::encode(answer);
            }
            const auto& key = found->second;
            if (question.command == SMCReader::readKeyInfo) {
                answer.dataSize = key.reportedSize ? key.reportedSize
                                                   : static_cast<std::uint32_t>(key.bytes.size());
                answer.dataType = SMCReader::code(key.type);
            } else if (question.command == SMCReader::readBytes) {
                // Copies the full length, so a key's bytes must fit the record's byte array
                // whatever reportedSize says.
                std::copy(key.bytes.begin(), key.bytes.end(), answer.bytes.begin());
            }
            return SMCReader::encode(answer);
        };
    }
};

TEST(SMCReader, ThereIsNoControllerOnThisSystem) {
    EXPECT_EQ(SMCReader::open(), nullptr);
}

TEST(SMCReader, KeyCodesAndTheRecordLayout) {
    // The first character goes into the highest byte: '#' is 23, 'K' 4B, 'E' 45, 'Y' 59.
    EXPECT_EQ(SMCReader::code("#KEY"), 0x234B4559u);
    EXPECT_EQ(SMCReader::text(0x234B4559u), "#KEY");
    // 0x80 is not ASCII. One such byte turns the whole text into question marks, although the
    // other three are 'A'.
    EXPECT_EQ(SMCReader::text(0x80414141u), "????");

    SMCReader::Fields fields;
    fields.key = SMCReader::code("TC0P");
    fields.dataSize = 2;
    fields.command = SMCReader::readBytes;
    fields.index = 7;
    auto record = SMCReader::encode(fields);
    // The code has 'T' in its highest byte, so in little-endian order the key is stored backwards,
    // with 'P' at offset 0 and 'T' at 3.
    EXPECT_EQ(record[0], 'P'); // little-endian integers
    EXPECT_EQ(record[3], 'T');
    EXPECT_EQ(record[28], 2);
    EXPECT_EQ(record[42], SMCReader::readBytes);
    EXPECT_EQ(record[44], 7);
    auto back = SMCReader::decode(record);
    EXPECT_EQ(back.key, fields.key);
    EXPECT_EQ(back.index, 7u);
}

TEST(SMCReader, ValueDecodings) {
    struct Case {
        const char* type;
        std::vector<std::uint8_t> bytes;
        std::optional<double> value;
    };
    // sp78 is signed with 8 fraction bits: 0x2A80 is 10880, and 10880 / 256 = 42.5. fpe2 has 2
    // fraction bits: 0x1F40 is 8000, and 8000 / 4 = 2000. The integers are big-endian, but flt is
    // little-endian: 0x42280000 is 42.0. Too few bytes or an unknown type give no value.
    const Case cases[] = {
        {"sp78", {0x2A, 0x80}, 42.5},
        {"sp78", {0xFF, 0x00}, -1.0},
        {"fpe2", {0x1F, 0x40}, 2000},
        {"ui32", {0x00, 0x00, 0x01, 0x2C}, 300},
        {"ui32", {0x00, 0x01, 0x2C}, std::nullopt},
        {"ui16", {0x01, 0x00, 0xFF}, 256}, // extra bytes are ignored
        {"ui8 ", {0xFE}, 254},
        {"flt ", {0x00, 0x00, 0x28, 0x42}, 42.0},
        {"flag", {0x01}, std::nullopt},
        {"????", {0x01, 0x02}, std::nullopt},
    };
    for (const auto& test : cases) {
        SMCReader::Value value{"TEST", test.type, test.bytes};
        EXPECT_EQ(value.doubleValue(), test.value) << test.type;
    }
}

TEST(SMCReader, ReadsThroughTheExchangeWithTheInformationCached) {
    FakeController controller;
    controller.keys["TC0P"] = {"sp78", {0x2A, 0x80}};
    controller.keys["ZERO"] = {"ui8 ", {}, 0};
    controller.keys["HUGE"] = {"ui8 ", {1}, 33};
    SMCReader reader(controller.exchange());

    // A code packs exactly four characters, so three, five or none are refused.
    for (const char* key : {"TC0", "TC0PX", ""}) {
        EXPECT_EQ(reader.read(key), std::nullopt) << key;
    }
    EXPECT_EQ(controller.exchanges, 0); // nothing was sent

    auto value = reader.read("TC0P");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->key, "TC0P");
    EXPECT_EQ(value->type, "sp78");
    EXPECT_EQ(value->bytes, (std::vector<std::uint8_t>{0x2A, 0x80}));
    EXPECT_EQ(value->doubleValue(), 42.5);
    // One exchange for the size and type, one for the bytes; the next read needs the second kind
    // alone.
    EXPECT_EQ(controller.exchanges, 2);
    reader.read("TC0P");
    EXPECT_EQ(controller.exchanges, 3); // the information came from the cache

    // A size of 0 or 33 ends the read before the bytes are asked for, and that finding is cached
    // too.
    for (const char* key : {"ZERO", "HUGE"}) {
        int before = controller.exchanges;
        EXPECT_EQ(reader.read(key), std::nullopt);
        EXPECT_EQ(reader.read(key), std::nullopt);
        EXPECT_EQ(controller.exchanges, before + 1) << key; // information asked once
    }
    EXPECT_EQ(reader.read("NONE"), std::nullopt);
}

TEST(SMCReader, KeyCountAndAllKeys) {
    FakeController controller;
    // The fake has no "#KEY" yet, so the count cannot be read and is taken as 0.
    SMCReader unreadable(controller.exchange());
    EXPECT_EQ(unreadable.keyCount(), 0);
    EXPECT_TRUE(unreadable.allKeys().empty());

    controller.keys["#KEY"] = {"ui32", {0, 0, 0, 3}};
    controller.order = {"#KEY", "TC0P", "F0Ac"};
    // The count of 3 comes from the value of "#KEY". Index 1 then fails, and the list leaves out
    // that key and goes on to index 2 rather than stopping.
    controller.failingIndexes = {1};
    SMCReader reader(controller.exchange());
    EXPECT_EQ(reader.keyCount(), 3);
    EXPECT_EQ(reader.allKeys(), (std::vector<std::string>{"#KEY", "F0Ac"}));
}

} // namespace
} // namespace orvane
