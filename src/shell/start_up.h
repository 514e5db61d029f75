// The start-up sequence: environment, cache, messages, settings, bookmarks, data directories.
#pragma once

namespace velk {

// Everything the menus need, rebuilding dorv.ini and bookmark.db when their
// sources are newer; false after the failure is shown.
bool start_up();

}  // namespace velk
