// A scratch file per fuzzing process, for the operations that take paths.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include <cstdio>
#include <string>

namespace velk {

inline std::string fuzz_path(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-fuzz-" + std::to_string(getpid()) + "-" +
         name;
}

inline void fuzz_write(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace velk
