// Whole-line reading: a line longer than the buffer keeps its start only.
#include "retrieval/whole_line.h"

#include <cstring>

#include "platform/file.h"

namespace velk {

bool read_whole_line(file& f, char* buffer, int size) {
  if (!f.read_line(buffer, size)) return false;
  size_t len = std::strlen(buffer);
  if (len + 1 < size_t(size) || (len > 0 && buffer[len - 1] == '\n')) return true;
  // The buffer is full without a line end (or a NUL byte cut the text short
  // of it): drop the rest of this line.
  int c;
  while ((c = f.get_byte()) != -1 && c != '\n') {
  }
  return true;
}

}  // namespace velk
