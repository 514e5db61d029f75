// The environment: the home directory from DORV and the working directory from TMP.
#include "shell/environment.h"

#include <cstdlib>
#include <string>

#include "platform/host_names.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/text_util.h"

namespace velk {

bool read_environment() {
  home_dir[0] = '\0';
  // The environment spells names as the host does.
  const char* dorv_env = std::getenv("DORV");
  std::string dorv = dorv_env ? program_name(dorv_env) : "";
  if (!dorv.empty()) {
    char clean[DIR_TEXT_SIZE];
    copy_trimmed(clean, dorv.c_str(), 128);
    directory_text(home_dir, clean, DIR_TEXT_SIZE - 1);
  }
  // A DORV of blanks only counts as unset.
  if (!home_dir[0]) {
    new_line();
    put_text(" Set the DORV directory path [DORV=] .", true);
    new_line();
    return false;
  }
  const char* tmp = std::getenv("TMP");
  copy_text(temp_dir, home_dir, DIR_TEXT_SIZE);
  if (tmp) {
    char clean[DIR_TEXT_SIZE];
    copy_trimmed(clean, program_name(tmp).c_str(), 128);
    if (clean[0]) directory_text(temp_dir, clean, DIR_TEXT_SIZE - 1);
  }
  return true;
}

}  // namespace velk
