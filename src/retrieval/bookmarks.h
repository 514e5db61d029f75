// Bookmarks: bookmark.rc compiled into bookmark.db, and the paged picker.
#pragma once

namespace velk {

inline constexpr int BOOKMARK_RECORD_SIZE = 81;
inline constexpr int BOOKMARK_MAX_RECORDS = 10000;

bool bookmark_compile();
// Returns the number of marks made, or KEY_ESCAPE.
int bookmark_pick(const char* db_path, char* marks, int n);
void bookmark_show(const char* title, int position, int n, const char* marks);

}  // namespace velk
