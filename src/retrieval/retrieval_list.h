// The retrieval list retr_lst: counting, creating, and the one entry writer.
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
// retr_lst's name into path (PATH_SIZE bytes), with a fresh list written
// when it is missing or empty.
void list_prepare(char* path);
// Opens the list at path to append entries; false, reported, when it
// cannot be opened.
bool list_open_append(file& list, const char* path);
// The one writer of list entries. url is cut at its last '#'; when the list
// holds it already, message 55 names the line listed and the result is
// false. Otherwise the entry goes to the list's end: heading as a comment
// line unless it is null or empty, comment as a comment line, the address
// and a blank line.
bool list_append_entry(file& list, const char* url, const char* heading, const char* comment);

}  // namespace velk
