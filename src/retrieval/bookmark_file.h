// The bookmark file bookmark.rc: its groups read in order, and groups appended.
#pragma once

namespace velk {

class file;

// Walks bookmark.rc line by line and stops at each address line of a group
// (a group opens with a "*Bookmark" line); comment lines and lines before
// the first group are passed over. The address line is in line_buffer.
class bookmark_groups {
 public:
  explicit bookmark_groups(file& rc) : rc_(rc) {}

  // The next address line; false at the end of the file.
  bool next();
  // The group's number, the one bookmark_compile gives its record.
  int number() const { return number_; }
  // True on the group's first address line.
  bool first() const { return first_; }
  // The group's title, trimmed to 80 bytes.
  const char* title() const { return title_; }

 private:
  file& rc_;
  char title_[81] = {};
  bool in_group_ = false;
  bool numbered_ = false;
  bool first_ = false;
  int number_ = -1;
};

// Opens bookmark.rc (its name into path, PATH_SIZE bytes) to append groups;
// a last line without its line end gets one first. False, reported, when
// it cannot be opened.
bool bookmark_open_append(file& rc, char* path);
// One group: "*Bookmark " and the title, the address, a blank line.
void bookmark_append(file& rc, const char* title, const char* url);

}  // namespace velk
