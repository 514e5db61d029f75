// The ten-dot progress bar on the console.
#pragma once

#include <cstdint>

namespace velk {

// mode 0 starts (value is the total) or ends the bar; any other mode
// advances it to value.
void progress_dots(uint32_t value, int mode);

}  // namespace velk
