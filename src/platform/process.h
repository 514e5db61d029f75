// The child-program service of the host.
#pragma once

#include <string>
#include <vector>

namespace velk {

class process {
 public:
  virtual ~process() = default;
  // Starts argv[0], found along PATH, with argv as its arguments, and waits
  // for it. Returns its exit status, or -1 when it could not be started.
  virtual int run(const std::vector<std::string>& argv) = 0;
};

}  // namespace velk
