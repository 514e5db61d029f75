// dorv.ini: the settings record and the message table kept between runs.
#include "shell/cache_file.h"

#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "shell/coding.h"
#include "shell/config.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/whole_file.h"

namespace velk {

bool load_cache() {
  char path[PATH_SIZE];
  rc_path(path, "dorv.ini");
  file in;
  if (!in.open(path, "rb")) return false;
  uint8_t bytes[CACHE_SIZE];
  size_t n = in.read(bytes, sizeof bytes);
  // A short cache would leave settings and messages zero: never use it.
  if (n < size_t(CACHE_SIZE)) return true;
  decode_settings(bytes, settings);
  for (int i = 0; i < MESSAGE_COUNT; ++i)
    message_table[i] = get_u16le(bytes + SETTINGS_SIZE + 2 * i);
  std::memcpy(message_area, bytes + SETTINGS_SIZE + 2 * MESSAGE_COUNT, MESSAGE_AREA_SIZE);
  return true;
}

bool save_cache() {
  char path[PATH_SIZE];
  rc_path(path, "dorv.ini");
  // Written beside the old cache and renamed over it: a cut-off cache
  // would otherwise pass for a current one at the next start.
  whole_file_writer cache;
  if (!cache.begin(path)) return false;
  if (!check_disk_space(path, CACHE_SIZE)) return false;
  uint8_t bytes[CACHE_SIZE];
  encode_settings(settings, bytes);
  for (int i = 0; i < MESSAGE_COUNT; ++i)
    put_u16le(bytes + SETTINGS_SIZE + 2 * i, message_table[i]);
  std::memcpy(bytes + SETTINGS_SIZE + 2 * MESSAGE_COUNT, message_area, MESSAGE_AREA_SIZE);
  if (cache.out().write(bytes, sizeof bytes) != sizeof bytes) {
    file_error(FE_WRITE, path);
    return false;
  }
  return cache.commit();
}

}  // namespace velk
