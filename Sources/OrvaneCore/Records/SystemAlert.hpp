#pragma once

#include "OrvaneCore/Records/AlertSeverity.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/Records/Evidence.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One alert a detector raised about the machine. Lists tell alerts apart by `id` alone.
struct SystemAlert {
    // Unique per alert; the detectors use a fresh UUID.
    std::string id;
    // Lower-case words joined by hyphens, then ":" and the subject for an alert about one
    // subject ("runaway-cpu:812:42"); the alert store suppresses repeats of an equal kind.
    std::string kind;
    AlertSeverity severity = AlertSeverity::info;
    std::string title;
    std::string message;
    // In the order the detector gave them; may be empty.
    std::vector<Evidence> evidence;
    Date createdAt;

    friend bool operator==(const SystemAlert&, const SystemAlert&) = default;
};

// All seven members, an empty evidence list as []; "createdAt" in the document's date form.
JSONValue toJSON(const SystemAlert& alert, DateForm dates = DateForm::secondsSince1970);
SystemAlert fromJSON(const JSONValue& value, std::type_identity<SystemAlert>);

} // namespace orvane
