/*
 * Answers controller requests from one text attribute: a request is decoded, the attribute is read
 * and parsed, and the answer is encoded from it. Nothing is cached, so a change made elsewhere
 * shows in the next request. An unknown or unoffered key is a successful exchange whose record
 * says keyNotFound, whereas a file error or an unknown command is the return value itself and
 * leaves the response untouched.
 */
#include "OrvaneCharge/Daemon/PowerSupplyChargeController.hpp"

#include "OrvaneCharge/Daemon/PowerSupplyAttribute.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"

#include <cerrno>
#include <sstream>
#include <vector>

namespace orvane {
namespace {

constexpr std::string_view automatic = "auto";
constexpr std::string_view inhibit = "inhibit-charge";
constexpr std::string_view discharge = "force-discharge";

struct Behaviour {
    std::vector<std::string> options;
    std::string selected; // the option in brackets
};

// "auto [inhibit-charge] force-discharge": every option, the current one in brackets.
Behaviour parse(const std::string& line) {
    Behaviour behaviour;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        // The length test leaves a bare "[]" as an ordinary word. From "[auto] inhibit-charge"
        // come the options auto and inhibit-charge, with auto selected.
        if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
            word = word.substr(1, word.size() - 2);
            behaviour.selected = word;
        }
        behaviour.options.push_back(word);
    }
    // A lone value without the list: the current behaviour, with the kernel's three.
    if (behaviour.selected.empty() && behaviour.options.size() == 1) {
        behaviour.selected = behaviour.options.front();
        behaviour.options = {std::string(automatic), std::string(inhibit), std::string(discharge)};
    }
    return behaviour;
}

bool offers(const Behaviour& behaviour, std::string_view option) {
    for (const auto& candidate : behaviour.options) {
        if (candidate == option) {
            return true;
        }
    }
    return false;
}

// The two codes lead to different key classes: a refused read makes a key gated, any other failure
// makes it unreadable.
std::uint32_t returnCode(int error) {
    return error == EACCES || error == EPERM ? ChargeControllerTransport::notPrivileged
                                             : ChargeControllerTransport::callFailed;
}

} // namespace

std::unique_ptr<PowerSupplyChargeController>
PowerSupplyChargeController::open(const std::filesystem::path& root) {
    auto folder = PowerSupplyTable::batteryFolder(root);
    if (!folder) {
        return nullptr;
    }
    return std::make_unique<PowerSupplyChargeController>(*folder);
}

PowerSupplyChargeController::PowerSupplyChargeController(std::filesystem::path batteryFolder)
    : behaviour_(std::move(batteryFolder) / "charge_behaviour") {}

std::uint32_t PowerSupplyChargeController::exchange(const Record& request, Record& response) {
    const SMCReader::Fields question = SMCReader::decode(request);
    const std::string key = SMCReader::text(question.key);
    SMCReader::Fields answer;
    answer.key = question.key;
    const bool isInhibit = key == "CHTE";
    const bool isAdapter = key == "CH0I";
    // With an error code the existence test does not throw; a path that cannot be examined counts
    // as a missing key.
    std::error_code missing;
    if ((!isInhibit && !isAdapter) || !std::filesystem::exists(behaviour_, missing)) {
        answer.result = keyNotFound;
        response = SMCReader::encode(answer);
        return success;
    }
    const auto text = powerSupplyAttribute::read(behaviour_);
    if (!text.value) {
        return returnCode(text.error);
    }
    const Behaviour behaviour = parse(*text.value);
    // Each key depends on its own option, so a battery that offers only "inhibit-charge" beside
    // "auto" has CHTE but no CH0I.
    if (!offers(behaviour, isInhibit ? inhibit : discharge)) {
        answer.result = keyNotFound;
        response = SMCReader::encode(answer);
        return success;
    }
    const bool discharging = behaviour.selected == discharge;
    // The two keys overlap: "auto" reads as CHTE 0 and CH0I 0, "inhibit-charge" as 1 and 0, and
    // "force-discharge" as 1 and 1.
    const bool inhibited = discharging || behaviour.selected == inhibit;
    switch (question.command) {
    case 9: // key info
        answer.dataSize = isInhibit ? 4 : 1;
        // Type codes have four characters, hence the space that pads "ui8 ".
        answer.dataType = SMCReader::code(isInhibit ? "ui32" : "ui8 ");
        break;
    case 5: // read bytes
        answer.bytes[0] = isInhibit ? (inhibited ? 1 : 0) : (discharging ? 1 : 0);
        break;
    case 6: { // write bytes
        // Only the first byte counts, and any non-zero value means set.
        const bool set = question.bytes[0] != 0;
        std::string_view wanted;
        if (isInhibit) {
            // Inhibiting during a forced discharge keeps the discharge, which already stops
            // charging; choosing "inhibit-charge" would end it.
            wanted = set ? (discharging ? discharge : inhibit) : automatic;
        } else {
            // Clearing CH0I when nothing is being discharged picks the current selection, so
            // "auto" stays "auto" and the test below skips the write.
            wanted =
                set ? discharge : (discharging ? inhibit : std::string_view(behaviour.selected));
        }
        if (wanted != behaviour.selected) {
            if (const int error = powerSupplyAttribute::write(behaviour_, wanted); error != 0) {
                return returnCode(error);
            }
        }
        break;
    }
    default:
        return callFailed;
    }
    response = SMCReader::encode(answer);
    return success;
}

} // namespace orvane
