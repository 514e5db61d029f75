// The tag scanner's steps: tags, comments and the text between them.
#include "convert/tag_scanner.h"

#include <cstring>

#include "convert/entities.h"
#include "convert/tags.h"
#include "shell/text_util.h"

namespace velk {

// Splits the input into tags, comments and text, one byte at a time. step keeps its place in flags
// between calls: tag bytes gather in tag_ until tag_end receives them, other bytes go to
// text_byte. Collected text has its entities decoded in place before the next byte is handled, so
// its length is measured again each time.
void tag_scanner::run() {
  int c;
  while ((c = next_byte()) >= 0) {
    if (text_length_ > 0) decode_entities(text_);
    text_length_ = int(std::strlen(text_));
    if (step(c)) return;
  }
}

bool tag_scanner::step(int c) {
  // Inside a comment a "<" is a comment byte like any other.
  if (c == '<' && !in_comment_) {
    tag_open_ = true;
    return false;
  }
  // A tag that reaches TAG_LIMIT ends as if '>' had come; the byte at hand is dropped and what
  // follows is text.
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
    bool end = tag_[0] == '/';
    // For "</a>" tag_ holds "/a" and the number is looked up from "a". The buffer is emptied only
    // afterwards, because tag_end reads it.
    bool done = tag_end(tag_number(end ? tag_ + 1 : tag_), end);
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
      // Not a comment: "<!DOCTYPE html>" loses its 'D' here and goes on as the tag "OCTYPE html",
      // which has no number.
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

int tag_scanner::next_byte() {
  if (held_ < 0) return in_.get_byte();
  int c = held_;
  held_ = -1;
  return c;
}

int tag_scanner::second_byte(int c) {
  if (!is_lead_byte((unsigned char)c)) return -1;
  int second = next_byte();
  if (second >= 0 && is_trail_byte((unsigned char)second)) return second;
  // At the end of input this is negative, which leaves nothing held.
  held_ = second;
  return LONE_LEAD;
}

void tag_scanner::append_tag(int c) {
  int second = second_byte(c);
  if (second == LONE_LEAD) return;
  if (tag_length_ < int(sizeof tag_) - 1) tag_[tag_length_++] = char(c);
  if (second >= 0 && tag_length_ < int(sizeof tag_) - 1) tag_[tag_length_++] = char(second);
}

void tag_scanner::text_byte(int c) {
  if (c == '\n') {
    line_start_ = true;
    return;
  }
  int second = second_byte(c);
  if (second == LONE_LEAD) return;
  if (c == ' ' && line_start_) return;
  line_start_ = false;
  // Tested after the pair is read, so skipped text also goes by whole characters. At length 79 a
  // pair still fits, making 81.
  if (!collecting_ || text_length_ > TEXT_STOP) return;
  text_[text_length_++] = char(c);
  if (second >= 0) text_[text_length_++] = char(second);
  text_[text_length_] = '\0';
}

}  // namespace velk
