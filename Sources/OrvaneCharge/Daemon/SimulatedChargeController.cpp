/*
 * Answers controller requests from the in-memory key table: a record is decoded, its key looked up
 * by name, and the reply encoded. Failure shows at two levels. A return code other than success
 * leaves the response untouched, while an unknown key or a refused write succeeds as a call and
 * carries its result code inside the answer.
 */
#include "OrvaneCharge/Daemon/SimulatedChargeController.hpp"

#include <algorithm>

namespace orvane {

void SimulatedChargeController::setKey(const std::string& key, std::vector<std::uint8_t> value,
                                       std::uint32_t size, std::string type) {
    Key entry;
    // Read before the value is moved away below. Size 0 takes the value's own length; otherwise
    // the resize pads with zeros or cuts, so {80} with size 4 becomes {80, 0, 0, 0}.
    entry.dataSize = size != 0 ? size : static_cast<std::uint32_t>(value.size());
    entry.type = std::move(type);
    entry.value = std::move(value);
    entry.value.resize(entry.dataSize);
    keys[key] = std::move(entry);
}

std::uint32_t SimulatedChargeController::exchange(const Record& request, Record& response) {
    const SMCReader::Fields question = SMCReader::decode(request);
    const std::string name = SMCReader::text(question.key);
    SMCReader::Fields answer;
    answer.key = question.key;
    const auto found = keys.find(name);
    if (found != keys.end() && found->second.callReturn != success) {
        return found->second.callReturn;
    }
    if (found == keys.end()) {
        answer.result = keyNotFound;
        response = SMCReader::encode(answer);
        return success;
    }
    Key& key = found->second;
    switch (question.command) {
    case 9: // key info
        answer.dataSize = key.dataSize;
        answer.dataType = SMCReader::code(key.type);
        break;
    case 5: // read bytes
        if (key.readReturn != success) {
            return key.readReturn;
        }
        std::copy_n(key.value.begin(), std::min<std::size_t>(key.value.size(), 32),
                    answer.bytes.begin());
        break;
    case 6: // write bytes
        // Logged before the outcome is decided, so refused and ignored writes to a known key are
        // kept too.
        writes.push_back({name, question.dataSize,
                          std::vector<std::uint8_t>(question.bytes.begin(), question.bytes.end())});
        answer.result = key.writeResult;
        if (key.writeResult == 0 && !key.ignoresWrites) {
            // The key's size decides how much is taken, not the request's: a 2-byte key takes the
            // first 2 bytes.
            std::copy_n(question.bytes.begin(), std::min<std::size_t>(key.value.size(), 32),
                        key.value.begin());
        }
        break;
    default:
        return callFailed;
    }
    response = SMCReader::encode(answer);
    return success;
}

} // namespace orvane
