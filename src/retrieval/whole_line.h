// Whole-line reading of the text files the retrieval list and bookmarks share.
#pragma once

namespace velk {

class file;

// One whole line, LF kept when it fits: what does not fit into size - 1
// bytes is read and dropped, so an over-long line never comes back as a
// second line. False at end of file.
bool read_whole_line(file& f, char* buffer, int size);

}  // namespace velk
