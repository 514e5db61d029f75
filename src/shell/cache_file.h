// dorv.ini: the settings record and the message table kept between runs.
#pragma once

namespace velk {

inline constexpr int CACHE_SIZE = 5992;  // settings, offset table, text area

// False when there is no cache; a short one leaves everything as it was.
bool load_cache();
bool save_cache();

}  // namespace velk
