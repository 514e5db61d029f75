// The tag scanner the head scan and the link extraction share.
#pragma once

#include "platform/file.h"

namespace velk {

// The tokenizer of the converter, reduced to what the link scanners need:
// tags, comments, and text collected while collection is on. A scanner says
// what its tags do.
class tag_scanner {
 public:
  explicit tag_scanner(file& in) : in_(in) {}
  virtual ~tag_scanner() = default;

  void run();

 protected:
  static constexpr int TAG_LIMIT = 512;
  static constexpr int TEXT_SIZE = 159;
  static constexpr int TEXT_STOP = 79;  // no more text once it holds more

  // A whole tag in tag_ (end tags keep their "/"), its tag number and
  // whether it is an end tag; true ends the scan.
  virtual bool tag_end(int kind, bool end) = 0;

  void clear_text() {
    text_[0] = '\0';
    text_length_ = 0;
  }

  char tag_[1025] = {};
  char text_[TEXT_SIZE] = {};
  bool collecting_ = false;

 private:
  // One input byte; true when the scan has ended.
  bool step(int c);
  void append_tag(int c);
  void text_byte(int c);
  int next_byte();
  // The second byte of the pair lead byte c starts; -1 when c is no lead
  // byte; LONE_LEAD when the byte after c is no second byte: c is dropped
  // and that byte read again on its own, so a line feed, '<' or '>' is
  // never taken into a character.
  static constexpr int LONE_LEAD = -2;
  int second_byte(int c);

  file& in_;
  int held_ = -1;  // read after a lone lead byte, not handled yet
  int tag_length_ = 0;
  int text_length_ = 0;
  bool tag_open_ = false;
  bool bang_ = false;
  bool dash_ = false;
  bool in_comment_ = false;
  bool in_tag_ = false;
  bool line_start_ = true;
};

}  // namespace velk
