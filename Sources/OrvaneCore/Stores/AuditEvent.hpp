#pragma once

#include "OrvaneCore/Stores/AuditActor.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One change to write to the audit log, every field named where it is given:
//
//     log.record({.actor = AuditActor::user, .action = "quarantine-move", .target = path,
//                 .outcome = AuditOutcome::started, .bytes = size});
//
// The first four fields have no default on purpose: our warning flags turn leaving one of
// them out into a compile error. The others default to empty, absent and false; `at` absent
// means the log's clock at the write.
struct AuditEvent {
    AuditActor actor;
    // Kebab case, chosen by the recording subsystem ("charge-daemon-install").
    std::string action;
    // A path, a label, a process or an identifier.
    std::string target;
    AuditOutcome outcome;
    std::string detail = {};
    std::optional<std::int64_t> bytes = {};
    bool suggestedByAssistant = false;
    std::optional<Date> at = {};
};

} // namespace orvane
