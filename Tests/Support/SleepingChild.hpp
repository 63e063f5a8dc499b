#pragma once
// A child of the test's own that sleeps a minute in `folder`, running the program at
// `program`; killed and reaped at the end of the scope. It exists only once /proc shows the
// new program, so a test reads the child as it runs, never the copy of the test before exec.

#include "Support/ForkedChild.hpp"

#include <string>
#include <unistd.h>

namespace orvane::testing {

class SleepingChild {
public:
    SleepingChild(const std::string& program, const std::string& folder)
        : child_(ForkedChild::running(program, "60",
                                      [&] { return ::chdir(folder.c_str()) == 0; })) {}

    pid_t pid() const { return child_.pid(); }

private:
    ForkedChild child_;
};

} // namespace orvane::testing
