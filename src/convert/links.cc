// Link records and the head scan that gives an HTML document's title and
// base address.
#include "convert/links.h"

#include <cstring>
#include <memory>
#include <new>

#include "convert/document_copy.h"
#include "convert/entities.h"
#include "convert/link_picker.h"
#include "convert/mail_draft.h"
#include "convert/tags.h"
#include "index/index_file.h"
#include "platform/file.h"
#include "retrieval/retrieval_list.h"
#include "retrieval/url.h"
#include "shell/coding.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_locks.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

// Turns HTML documents into 212-byte link records, and the picked ones into entries of the
// retrieval list or mail drafts. tag_scanner reads a document byte by byte and hands finished tags
// to its subclass: head_scanner keeps the title and base address, link_scanner writes records for
// one kind of tag. follow_links drives this for marked HTML documents: copy, head scan, three
// extraction passes into one link file, then link_choose. That runs the picker, makes addresses
// absolute with url_resolve and appends those not yet listed. Marks and records share one
// numbering, so the link file must not change in between.
static_assert(2 + 81 + 129 == LINK_RECORD_SIZE);

namespace {

// Record layout: kind at 0 (2 bytes), label at 2 (81), url at 83 (129).
inline constexpr int LABEL_OFFSET = 2;
inline constexpr int URL_OFFSET = 83;

inline constexpr int TAG_LIMIT = 512;
// Collection takes its last character at length 79, so a double-byte one brings the text to 81
// bytes and its NUL to the 82nd.
inline constexpr int TEXT_SIZE = 159;
inline constexpr int TEXT_STOP = 79;  // no more text once it holds more

// Copies a NUL-terminated field of size bytes; the last byte always ends it.
void take_field(char* target, const uint8_t* source, int size) {
  std::memcpy(target, source, size_t(size));
  target[size - 1] = '\0';
}

// The tokenizer of the converter, reduced to what the link scanners need:
// tags, comments, and text collected while collection is on. A scanner says
// what its tags do.
class tag_scanner {
 public:
  explicit tag_scanner(file& in) : in_(in) {}
  virtual ~tag_scanner() = default;

  void run() {
    int c;
    while ((c = next_byte()) >= 0) {
      // Decoding runs before each byte is handled, so the text is already decoded when the '>' of
      // an end tag leads to tag_end. The length is taken anew because a&amp;b shrinks from 7 bytes
      // to 3.
      if (text_length_ > 0) decode_entities(text_);
      text_length_ = int(std::strlen(text_));
      if (step(c)) return;
    }
  }

 protected:
  // A whole tag in tag_ (end tags keep their "/"); true ends the scan.
  virtual bool tag_end() = 0;

  void clear_text() {
    text_[0] = '\0';
    text_length_ = 0;
  }

  char tag_[1025] = {};
  char text_[TEXT_SIZE] = {};
  bool collecting_ = false;

 private:
  // One input byte; true when the scan has ended.
  bool step(int c) {
    // A '<' takes effect with the next byte, which tells a tag from a "<!". Inside a tag it starts
    // afresh: <a <b> reaches tag_end as b.
    if (c == '<') {
      tag_open_ = true;
      return false;
    }
    // A tag that has reached 512 bytes is handed over as it stands, and what follows counts as
    // text. This keeps an unclosed tag from swallowing the rest of the document.
    if (c == '>' || tag_length_ >= TAG_LIMIT) {
      // Inside a comment dash_ means that the byte before was '-', so this '>' closes it.
      if (dash_) {
        in_comment_ = dash_ = false;
        line_start_ = true;
        return false;
      }
      if (in_comment_) {
        line_start_ = true;
        return false;
      }
      in_tag_ = false;
      // A '>' in plain text comes here too, with tag_ empty.
      tag_[tag_length_] = '\0';
      bool done = tag_end();
      tag_length_ = 0;
      tag_[0] = '\0';
      line_start_ = true;
      return done;
    }
    if (tag_open_) {
      tag_open_ = false;
      if (c == '!') {
        bang_ = true;
        return false;
      }
      in_tag_ = true;
      tag_length_ = 0;
    }
    // Two dashes open a comment. Another byte makes this a tag that is stored from the byte after
    // it, so <!DOCTYPE html> arrives as OCTYPE html.
    if (bang_) {
      if (c == '-' && dash_) {
        in_comment_ = true;
        dash_ = bang_ = false;
      } else if (c == '-') {
        dash_ = true;
      } else {
        bang_ = dash_ = false;
        in_tag_ = true;
        tag_length_ = 0;
      }
      return false;
    }
    if (in_comment_) {
      dash_ = c == '-';
      return false;
    }
    if (in_tag_) {
      append_tag(c);
      return false;
    }
    text_byte(c);
    return false;
  }

  int next_byte() {
    if (held_ < 0) return in_.get_byte();
    int c = held_;
    held_ = -1;
    return c;
  }

  // The second byte of a pair, or -1 when c is no lead byte or stands alone:
  // then c is dropped and the byte after it is read again on its own, so a
  // line feed or a '>' is never taken into a character.
  int second_byte(int c) {
    // A result of -1 tells the callers to store c alone, -2 to store nothing.
    if (!is_lead_byte((unsigned char)c)) return -1;
    int second = next_byte();
    if (second >= 0 && is_trail_byte((unsigned char)second)) return second;
    // At the end of the input second is negative, which leaves held_ empty.
    held_ = second;
    return -2;
  }

  void append_tag(int c) {
    int second = second_byte(c);
    if (second == -2) return;
    if (tag_length_ < int(sizeof tag_) - 1) tag_[tag_length_++] = char(c);
    if (second >= 0 && tag_length_ < int(sizeof tag_) - 1) tag_[tag_length_++] = char(second);
  }

  void text_byte(int c) {
    // Line feeds vanish, and so do spaces right after one or after a '>': "Two", a line feed and "
    // lines" become "Twolines".
    if (c == '\n') {
      line_start_ = true;
      return;
    }
    int second = second_byte(c);
    if (second == -2) return;
    if (c == ' ' && line_start_) return;
    line_start_ = false;
    // Checked only after the pair is read and line_start_ is updated, so that both stay right
    // while no text is kept.
    if (!collecting_ || text_length_ > TEXT_STOP) return;
    text_[text_length_++] = char(c);
    if (second >= 0) text_[text_length_++] = char(second);
    text_[text_length_] = '\0';
  }

  file& in_;
  int held_ = -1;  // a byte read after a lone lead byte, not yet handled
  int tag_length_ = 0;
  int text_length_ = 0;
  bool tag_open_ = false;
  bool bang_ = false;
  bool dash_ = false;
  bool in_comment_ = false;
  bool in_tag_ = false;
  bool line_start_ = true;
};

// Takes the title from the text gathered since <html> or <head> and stops at the end tag of
// either, so a title after </head> is not seen.
class head_scanner : public tag_scanner {
 public:
  head_scanner(file& in, link_record& result) : tag_scanner(in), result_(result) {}

 private:
  bool tag_end() override {
    bool end = tag_[0] == '/';
    int kind = tag_number(end ? tag_ + 1 : tag_);
    if (end) {
      // Nothing clears text_ at <title>, so <head>Before<title>T</title> gives the label BeforeT.
      if (kind == TAG_TITLE) copy_trimmed(result_.label, text_, 80);
      return kind == TAG_HEAD || kind == TAG_HTML;
    }
    if (kind == TAG_HTML || kind == TAG_HEAD) collecting_ = true;
    if (kind == TAG_BASE) tag_attribute(result_.url, tag_, "href", 128);
    return false;
  }

  link_record& result_;
};

bool is_skipped_address(const char* url) { return url[0] == '\0' || url[0] == '#'; }

// One pass over the document for one tag: anchors, areas or images.
class link_scanner : public tag_scanner {
 public:
  link_scanner(file& in, file& out, const char* out_path, int pass)
      : tag_scanner(in), out_(out), out_path_(out_path), pass_(pass) {}

 private:
  bool tag_end() override {
    bool end = tag_[0] == '/';
    int kind = tag_number(end ? tag_ + 1 : tag_);
    if (end) {
      // in_anchor_ is set in the anchor pass alone, so the other passes ignore </a>, and a stray
      // one writes nothing.
      if (kind == TAG_A && in_anchor_) return anchor_end();
      return kind == TAG_BODY || kind == TAG_HTML;
    }
    if (kind == TAG_A && pass_ == TAG_A) {
      record_ = link_record{};
      tag_attribute(record_.url, tag_, "href", 128);
      collecting_ = true;
      in_anchor_ = true;
    } else if (kind == TAG_AREA && pass_ == TAG_AREA) {
      record_ = link_record{};
      tag_attribute(record_.url, tag_, "href", 128);
      if (!tag_attribute(record_.label, tag_, "alt", 80)) copy_text(record_.label, record_.url, 81);
      record_.kind = LINK_MAP;
      if (!check_disk_space(out_path_, LINK_RECORD_SIZE)) return true;
      if (!is_skipped_address(record_.url)) write_record();
    } else if (kind == TAG_IMG && (pass_ == TAG_IMG || in_anchor_)) {
      // In the anchor pass the alt text is only kept, to label an anchor that has no text of its
      // own.
      tag_attribute(image_text_, tag_, "alt", 80);
      if (pass_ == TAG_IMG) {
        record_ = link_record{};
        tag_attribute(record_.url, tag_, "src", 128);
        if (image_text_[0] != '\0')
          copy_text(record_.label, image_text_, 81);
        else
          copy_text(record_.label, record_.url, 81);
        // Emptied so that this alt text can't label a later image.
        image_text_[0] = '\0';
        record_.kind = LINK_IMG;
        if (!check_disk_space(out_path_, LINK_RECORD_SIZE)) return true;
        // Unlike an area or an anchor, an image is written even when its address is empty.
        write_record();
      }
    }
    return false;
  }

  bool anchor_end() {
    copy_trimmed(record_.label, text_, 80);
    // An anchor without text is labelled by its image, or else by its address. The prefix takes 6
    // bytes, which leaves 74 of the 80 for the alt text.
    if (record_.label[0] == '\0') {
      if (image_text_[0] != '\0') {
        std::strcpy(record_.label, "<IMG> ");
        copy_trimmed(record_.label + 6, image_text_, 74);
        image_text_[0] = '\0';
      } else {
        copy_text(record_.label, record_.url, 81);
      }
    }
    if (!check_disk_space(out_path_, LINK_RECORD_SIZE)) return true;
    record_.kind = starts_with_nocase(record_.url, "mailto:") ? LINK_MAIL : LINK_HREF;
    // A skipped address writes no record, but the text and flags are still reset for the next
    // anchor.
    if (!is_skipped_address(record_.url)) write_record();
    clear_text();
    collecting_ = false;
    in_anchor_ = false;
    return false;
  }

  void write_record() {
    // Done before encoding, so an address with a line feed inside its quotes is stored in one
    // piece.
    drop_control_bytes(record_.label);
    drop_control_bytes(record_.url);
    uint8_t raw[LINK_RECORD_SIZE];
    encode_link_record(record_, raw);
    out_.write(raw, sizeof raw);
  }

  file& out_;
  // The caller's pointer, not a copy: the path must outlive the scanner.
  const char* out_path_;
  int pass_;
  link_record record_;
  char image_text_[81] = {};
  bool in_anchor_ = false;
};

bool is_marked(const char* marks, int k) { return marks[k] == '*'; }

// The record's text cut at its last '#'.
void cut_fragment(char* text) {
  if (char* hash = std::strrchr(text, '#')) *hash = '\0';
}

}  // namespace

void encode_link_record(const link_record& r, uint8_t* out) {
  std::memset(out, 0, LINK_RECORD_SIZE);
  put_u16le(out, r.kind);
  // At most 80 and 128 bytes are copied, so bytes 82 and 211 stay zero from the memset even when a
  // text fills its field.
  std::memcpy(out + LABEL_OFFSET, r.label, strnlen(r.label, 80));
  std::memcpy(out + URL_OFFSET, r.url, strnlen(r.url, 128));
}

void decode_link_record(const uint8_t* in, link_record& r) {
  r.kind = get_u16le(in);
  take_field(r.label, in + LABEL_OFFSET, 81);
  take_field(r.url, in + URL_OFFSET, 129);
}

int head_scan(const char* path, link_record& result) {
  file in;
  if (!in.open(path, "rt")) {
    file_error(FE_OPEN, path);
    return 0;
  }
  // Cleared only once the file is open, so a failed call leaves the caller's record as it was.
  result = link_record{};
  head_scanner scanner(in, result);
  scanner.run();
  // The title goes into the index and from there into the user's files.
  drop_control_bytes(result.label);
  drop_control_bytes(result.url);
  return 1;
}

int link_extract(const char* document, const char* link_file, int pass) {
  file in;
  if (!in.open(document, "rt")) {
    file_error(FE_OPEN, document);
    return 0;
  }
  file out;
  // Append mode lets the three passes of link_extract_all add to one file. Records already in it
  // stay in front.
  if (!out.open(link_file, "ab")) {
    file_error(FE_CREATE, link_file);
    return 0;
  }
  link_scanner scanner(in, out, link_file, pass);
  scanner.run();
  // Also 1 when a failed disk check ended the pass early; the records written by then stay in the
  // file.
  return 1;
}

int link_extract_all(const char* document, const char* link_file) {
  int result = link_extract(document, link_file, TAG_A);
  if (result == 1) result = link_extract(document, link_file, TAG_AREA);
  if (result == 1) result = link_extract(document, link_file, TAG_IMG);
  return result;
}

int url_resolve(const char* relative, const char* base, char* result) {
  char host[URL_SIZE];
  char path[URL_SIZE];
  uint16_t port = 80;
  url_split(base, host, port, path);

  // Everything is built in a generous buffer and refused when the address
  // would not fit the 129 bytes every caller keeps for it.
  char work[4 * URL_SIZE];
  if (port != 80)
    format_text(work, sizeof work, "http://%s:%d", {host, int(port)});
  else
    format_text(work, sizeof work, "http://%s", {host});
  // A leading '/' replaces the whole path of the base. Otherwise the last part of that path is
  // dropped as a file name if it has a '.', and kept as a directory if not: /d/x.html and /d both
  // give /d/.
  if (relative[0] != '/') {
    char* slash = std::strrchr(path, '/');
    if (!slash) return 0;
    if (std::strchr(slash + 1, '.')) slash[1] = '\0';
    std::strcat(work, path);
    size_t len = std::strlen(work);
    if (len == 0 || work[len - 1] != '/') std::strcat(work, "/");
  }
  if (std::strlen(work) + std::strlen(relative) >= sizeof work) return 0;
  std::strcat(work, relative);

  while (char* dot = std::strstr(work, "/./")) std::memmove(dot, dot + 2, std::strlen(dot + 2) + 1);

  const int host_start = 7;  // the first byte after "http://"
  while (char* up = std::strstr(work, "/../")) {
    int at = int(up - work);
    int k = at - 1;
    while (k >= host_start && work[k] != '/') --k;
    if (k < host_start) return 0;
    // From the "/" found up to the "/" that ends "/../".
    std::memmove(work + k, up + 3, std::strlen(up + 3) + 1);
  }
  if (std::strlen(work) > URL_SIZE - 1) return 0;
  std::strcpy(result, work);
  return 1;
}

int link_choose(const char* link_file, const char* base, const char* title) {
  const int n = int(file_size(link_file) / LINK_RECORD_SIZE);
  if (n == 0) {
    put_msg(87, true);
    new_line();
    return 0;
  }
  std::unique_ptr<char[]> marks(new (std::nothrow) char[size_t(n)]);
  if (!marks) {
    report_no_memory(msg(33));
    return 0;
  }
  std::memset(marks.get(), 0, size_t(n));
  // Escape leaves before the list is locked or created.
  if (link_pick(link_file, marks.get(), n) == KEY_ESCAPE) return 0;
  new_line();

  char list_name[PATH_SIZE];
  list_path(list_name);
  file_lock lock;
  // Taken before the size check, so that checking, creating and appending all happen under the
  // lock.
  if (!take_file_lock(lock, list_name)) return 0;
  if (file_size(list_name) == 0) list_create(list_name);
  file links;
  if (!links.open(link_file, "rb")) {
    file_error(FE_OPEN, link_file);
    return 0;
  }
  file list;
  if (!list.open(list_name, "a+t")) {
    file_error(FE_APPEND, list_name);
    return 0;
  }
  // Every text written to the list came from a document: one line each.
  char clean_title[81];
  copy_text(clean_title, title, sizeof clean_title);
  drop_control_bytes(clean_title);
  int count = 0;
  uint8_t raw[LINK_RECORD_SIZE];
  // Unmarked records are read as well, so that j stays the number under which the picker marked
  // them.
  for (int j = 0; j < n && links.read(raw, sizeof raw) == sizeof raw; ++j) {
    if (!is_marked(marks.get(), j)) continue;
    link_record record;
    decode_link_record(raw, record);
    drop_control_bytes(record.label);
    drop_control_bytes(record.url);
    if (starts_with_nocase(record.url, "mailto:")) {
      char address[URL_SIZE];
      copy_trimmed(address, record.url + 7, 128);
      mail_draft(address, clean_title);
      continue;
    }
    // Ends the loop rather than skipping one link; entries already written stay and are counted.
    if (!check_disk_space(list_name, LINK_RECORD_SIZE)) break;
    char target[URL_SIZE + 1];
    if (starts_with_nocase(record.url, "http://"))
      copy_text(target, record.url, sizeof target);
    else if (!url_resolve(record.url, base, target))
      continue;
    // Cut before the lookup, so y.html#one and y.html#two are queued once, as y.html.
    cut_fragment(target);
    char matched[URL_SIZE];
    if (list_find_url(list, target, matched)) {
      put_msg_format(55, true, {matched});
      continue;
    }
    if (clean_title[0] != '\0') {
      list.write_text(";");
      list.write_text(clean_title);
      list.write_text("\n");
    }
    // Title and label stand on lines that begin with ';', the address on a line of its own, and an
    // empty line ends the entry.
    list.write_text(";");
    list.write_text(record.label);
    list.write_text("\n");
    list.write_text(target);
    list.write_text("\n\n");
    list.flush();
    ++count;
  }
  links.close();
  list.close();
  if (count != 0) put_msg_format(66, true, {count});
  return count;
}

int follow_links(const char* marks) {
  int total = 0;
  const int n = index_count();
  for (int i = 0; i < n; ++i) {
    if (!is_marked(marks, i)) continue;
    index_entry entry;
    // The addresses already queued stay queued, so they are still reported.
    if (!index_read_entry(entry, i)) return total;
    if (entry.doc_type != DOC_HTML) {
      put_msg_format(80, true, {i + 1});
      continue;
    }
    char copy[PATH_SIZE];
    char link_file[PATH_SIZE];
    if (!temp_file_name(copy, "temp")) continue;
    if (!temp_file_name(link_file, "ref")) continue;
    char document[PATH_SIZE];
    join_path(document, current_data_dir, entry.file_name);
    link_record head;
    // head_scan runs only if the copy was made. On either failure nothing has been written to
    // link_file yet.
    if (!document_copy(document, copy) || !head_scan(copy, head)) {
      discard_file(copy);
      continue;
    }
    // The result is not looked at: if no records were written, link_choose reports that there are
    // none.
    link_extract_all(copy, link_file);
    discard_file(copy);
    // A base address in the document goes before the address in its index entry.
    total += link_choose(link_file, head.url[0] != '\0' ? head.url : entry.url, entry.title);
    discard_file(link_file);
  }
  return total;
}

}  // namespace velk
