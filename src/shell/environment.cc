// The environment: the home directory from DORV and the working directory from TMP.
#include "shell/environment.h"

#include <cstdlib>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/text_util.h"

namespace velk {

bool read_environment() {
  home_dir[0] = '\0';
  const char* dorv = std::getenv("DORV");
  if (dorv && *dorv) {
    char clean[DIR_TEXT_SIZE];
    copy_trimmed(clean, dorv, 128);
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
    copy_trimmed(clean, tmp, 128);
    if (clean[0]) directory_text(temp_dir, clean, DIR_TEXT_SIZE - 1);
  }
  return true;
}

}  // namespace velk
