// The paged, marking list view that the index browser, the link picker and
// the bookmark picker share: pages of items, the command input of
// read_list_command, marks by number, range, all at once or by search.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk {

class file;

// A marked item's byte in the marks of a list view.
inline constexpr char MARK = '*';

// The items of one list view, read one at a time from their file.
class list_view {
 public:
  virtual ~list_view() = default;
  virtual int count() const = 0;
  // Reads item k; false when no whole item is there.
  virtual bool load(int k) = 0;
  // Shows the item loaded last, number k, as its line (a block in voice mode).
  virtual void show(int k, const char* marks) = 0;
  // The text of the item loaded last that a search looks at.
  virtual const char* search_text() const = 0;
  // Tab and the view's own command letters; true ends the view.
  virtual bool command(int code, char* marks, int& count);
};

// What tells the list views apart on the screen.
struct list_layout {
  int header;        // the first of the three messages over a page
  int prompt;        // the message before each command
  const char* keys;  // command letters for read_list_command; "?" joins in voice mode
  bool from_end;     // pages aligned to the end: the last page is full
  bool recount;      // Enter in voice mode counts the item even when marked already
  bool end_line;     // a new line when the view ends
};

// Pages through items until a command ends the view. page: in, the page to
// open on (0 or past the end: the first page, or the last when from_end);
// out, the page of the item shown last. Returns the marks made, or
// KEY_ESCAPE.
int run_list_view(list_view& items, const list_layout& layout, char* marks, int& page);

// The lists show addresses rather than titles (the backslash command turns
// it for every list of the program).
bool list_shows_url();

// The number column of a list line: "Mark" for a marked item, otherwise its
// number from 1 in four columns. number holds 16 bytes.
void list_number(char* number, int k, const char* marks);
// The heading of an item spoken in voice mode: a new line, message 101 with
// the count and the number from 1, a blank.
void list_voice_heading(int k, int n);

// Reads record k of size bytes, seeking only where reading jumps; next is
// the record the file stands at, -1 when not known. False when no whole
// record is there.
bool read_list_record(file& f, int k, size_t size, uint8_t* raw, int& next);

// One mark, counted when new.
void mark_item(char* marks, int k, int& count);

// Offers in turn each unmarked item that passes, with the list prompt;
// '/' and Enter mark it. Returns the key that ended the walk ('/', '\r' or
// KEY_ESC), or 0 when the items ran out.
int offer_items(list_view& items, char* marks, int& count,
                bool (*passes)(const list_view& items, const void* context), const void* context);
// offer_items over the items whose search text holds pattern, ignoring
// letter case when the settings say so.
int offer_matches(list_view& items, char* marks, int& count, const char* pattern);

}  // namespace velk
