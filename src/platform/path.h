// Path conventions of the host.
#pragma once

namespace velk {

// The directory separator that every directory text ends with.
inline constexpr char DIR_SEP = '/';
inline constexpr const char* DIR_SEP_TEXT = "/";

}  // namespace velk
