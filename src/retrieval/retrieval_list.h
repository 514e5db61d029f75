// The retrieval list retr_lst: counting, creating, adding bookmarks, and the
// duplicate test shared by everything that appends to it.
#pragma once

namespace velk {

class file;

int list_count(const char* list_path);
bool list_create(const char* list_path);
void list_add_bookmarks(const char* list_path);
// Reads the open list from its start and compares every URL line (comment
// lines skipped), cut at its last LF and its last '#', with url, any case.
// On a match, matched (129 bytes) gets the copy_trimmed line and the result
// is true. The list is left positioned at its end.
bool list_find_url(file& list, const char* url, char* matched);
// home_dir + "retr_lst" into a PATH_SIZE buffer.
void list_path(char* target);
// One whole line, LF kept when it fits: what does not fit into size - 1
// bytes is read and dropped, so an over-long line never comes back as a
// second line. False at end of file.
bool read_whole_line(file& f, char* buffer, int size);

}  // namespace velk
