// The environment: the home directory from DORV and the working directory from TMP.
#pragma once

namespace velk {

// Sets home_dir and temp_dir; false, with the hint shown, when DORV is unset.
bool read_environment();

}  // namespace velk
