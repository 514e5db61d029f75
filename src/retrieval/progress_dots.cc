// The ten-dot progress bar drawn while a body arrives.
#include "retrieval/progress_dots.h"

#include "shell/console.h"

namespace velk {

namespace {

struct progress_state {
  uint32_t total = 0;
  uint32_t drawn = 0;
};
progress_state progress;

}  // namespace

void progress_dots(uint32_t value, int mode) {
  if (mode == 0) {
    progress.total = value;
    for (; progress.drawn > 0; --progress.drawn) {
      put_char('\b');
      put_char(' ');
      put_char('\b');
    }
    return;
  }
  if (progress.total == 0) return;
  // Wide arithmetic: a document above 429 MB must not wrap the bar back.
  uint64_t dots64 = uint64_t(value) * 10 / progress.total;
  uint32_t dots = dots64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(dots64);
  for (uint32_t n = progress.drawn; n < dots; ++n) put_char('.');
  progress.drawn = dots;
}

}  // namespace velk
