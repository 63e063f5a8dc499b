#pragma once

#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"

#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

// Runs the helper program of `client` as the current user for a verb whose work can simply
// be asked for again (a read-only scan): once `stop` is requested the program is killed and
// the outcome is a failure, so that whoever waits for it (the application quitting) is not
// held until the walk ends. `systemRoot` is put before every system path, as the client does.
HelperOutcome runHelperAsUser(const SysHelperClient& client,
                              const std::vector<std::string>& arguments,
                              const std::string& systemRoot, const std::stop_token& stop);

} // namespace orvane
