#pragma once
// A stand-in for the administrator prompt (pkexec), which tests cannot answer: it records each
// script and prompt, and succeeds, or does what the test says instead.

#include "OrvaneCharge/PrivilegedRunner.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

class FakePrivilegedRunner : public PrivilegedRunner {
public:
    struct Call {
        std::string script;
        std::string prompt;
        std::vector<std::string> arguments = {};
    };

    std::vector<Call> calls;
    // Runs in place of the script; throw from it to play a cancelled or failed prompt.
    std::function<void(const std::string& script)> answer;

    using PrivilegedRunner::runAsAdministrator;
    void runAsAdministrator(const std::string& script, const std::vector<std::string>& arguments,
                            const std::string& prompt) override {
        calls.push_back({script, prompt, arguments});
        if (answer) {
            answer(script);
        }
    }
};

} // namespace orvane::testing
