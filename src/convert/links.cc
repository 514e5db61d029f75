// Link records and the head scan that gives an HTML document's title and
// base address.
#include "convert/links.h"

#include <cstring>

#include "convert/entities.h"
#include "convert/tags.h"
#include "platform/file.h"
#include "shell/coding.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

static_assert(2 + 81 + 129 == LINK_RECORD_SIZE);

namespace {

// Record layout: kind at 0 (2 bytes), label at 2 (81), url at 83 (129).
inline constexpr int LABEL_OFFSET = 2;
inline constexpr int URL_OFFSET = 83;

inline constexpr int TAG_LIMIT = 512;
inline constexpr int TEXT_SIZE = 159;
inline constexpr int TEXT_STOP = 79;  // no more text once it holds more

// Copies a NUL-terminated field of size bytes; the last byte always ends it.
void take_field(char* target, const uint8_t* source, int size) {
  std::memcpy(target, source, size_t(size));
  target[size - 1] = '\0';
}

// Numbers of the tags the head scan acts on, in the converter's table.
inline constexpr int TAG_HTML = 0;
inline constexpr int TAG_HEAD = 1;
inline constexpr int TAG_BASE = 3;
inline constexpr int TAG_TITLE = 4;

// The tokenizer of the converter, reduced to what the head scan needs: tags,
// comments, and text collected while collection is on.
class head_scanner {
 public:
  head_scanner(file& in, link_record& result) : in_(in), result_(result) {}

  void run() {
    int c;
    while ((c = in_.get_byte()) >= 0) {
      if (text_length_ > 0) decode_entities(text_);
      text_length_ = int(std::strlen(text_));
      if (step(c)) return;
    }
  }

 private:
  // One input byte; true when the head has ended.
  bool step(int c) {
    if (c == '<') {
      tag_open_ = true;
      return false;
    }
    if (c == '>' || tag_length_ >= TAG_LIMIT) {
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

  void append_tag(int c) {
    if (tag_length_ < int(sizeof tag_) - 1) tag_[tag_length_++] = char(c);
    if (is_lead_byte((unsigned char)c)) {
      int second = in_.get_byte();
      if (second >= 0 && tag_length_ < int(sizeof tag_) - 1) tag_[tag_length_++] = char(second);
    }
  }

  void text_byte(int c) {
    if (c == '\n') {
      line_start_ = true;
      return;
    }
    int second = -1;
    if (is_lead_byte((unsigned char)c)) second = in_.get_byte();
    if (c == ' ' && line_start_) return;
    line_start_ = false;
    if (!collecting_ || text_length_ > TEXT_STOP) return;
    text_[text_length_++] = char(c);
    if (second >= 0) text_[text_length_++] = char(second);
    text_[text_length_] = '\0';
  }

  bool tag_end() {
    bool end = tag_[0] == '/';
    int kind = tag_number(end ? tag_ + 1 : tag_);
    if (end) {
      if (kind == TAG_TITLE) copy_trimmed(result_.label, text_, 80);
      return kind == TAG_HEAD || kind == TAG_HTML;
    }
    if (kind == TAG_HTML || kind == TAG_HEAD) collecting_ = true;
    if (kind == TAG_BASE) tag_attribute(result_.url, tag_, "href", 128);
    return false;
  }

  file& in_;
  link_record& result_;
  char tag_[1025] = {};
  int tag_length_ = 0;
  char text_[TEXT_SIZE] = {};
  int text_length_ = 0;
  bool tag_open_ = false;
  bool bang_ = false;
  bool dash_ = false;
  bool in_comment_ = false;
  bool in_tag_ = false;
  bool line_start_ = true;
  bool collecting_ = false;
};

}  // namespace

void encode_link_record(const link_record& r, uint8_t* out) {
  std::memset(out, 0, LINK_RECORD_SIZE);
  put_u16le(out, r.kind);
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
  result = link_record{};
  head_scanner scanner(in, result);
  scanner.run();
  return 1;
}

}  // namespace velk
