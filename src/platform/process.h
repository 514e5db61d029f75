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

// The path of an executable file called name that came with the program:
// beside the running program (an installed bin/) or in scripts/ beside it
// (the build tree). Empty when there is none.
std::string find_beside_program(const std::string& name);

}  // namespace velk
