#pragma once
// A child of the test's own that runs `program` (a copy of sleep, so that the process list
// shows it by the copy's name) for ten minutes with `heldFile` open and `folder` as its
// working folder; killed and reaped at the end of the scope. It exists only once /proc shows
// the new program, so a test reads the child as it runs, never the copy of the test before
// exec.

#include "Support/ForkedChild.hpp"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace orvane::testing {

class FileHoldingChild {
public:
    FileHoldingChild(const std::string& program, const std::string& heldFile,
                     const std::string& folder = "/")
        : child_(ForkedChild::running(program, "600", [&] {
              // Without close-on-exec, so that the program holds it.
              const int held = heldFile.empty() ? 0 : ::open(heldFile.c_str(), O_RDONLY);
              return held >= 0 && ::chdir(folder.c_str()) == 0;
          })) {}

    pid_t pid() const { return child_.pid(); }

private:
    ForkedChild child_;
};

} // namespace orvane::testing
