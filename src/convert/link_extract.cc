// Link extraction: one pass per tag, each link appended to the link file as a record.
#include "convert/link_extract.h"

#include <cstring>

#include "convert/link_record.h"
#include "convert/tag_scanner.h"
#include "convert/tags.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

namespace {

// Turns the anchors, areas and images of an HTML document into link records. Each pass reads the
// document from the start for one tag and appends to the link file, so the order of passes is the
// order of the records. The base scanner calls tag_end at each tag, and a true result ends the
// pass. An anchor is held open until its end tag, because its label is the text or image in
// between.
bool is_skipped_address(const char* url) { return url[0] == '\0' || url[0] == '#'; }

// One pass over the document for one tag: anchors, areas or images.
class link_scanner : public tag_scanner {
 public:
  link_scanner(file& in, file& out, const char* out_path, int pass)
      : tag_scanner(in), out_(out), out_path_(out_path), pass_(pass) {}

 private:
  bool tag_end(int kind, bool end) override {
    if (end) {
      // in_anchor_ is set in the anchor pass alone, so the other passes ignore anchor end tags.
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
      // An area without alt text is labelled with its address.
      if (!tag_attribute(record_.label, tag_, "alt", 80)) copy_text(record_.label, record_.url, 81);
      record_.kind = LINK_MAP;
      if (!check_disk_space(out_path_, LINK_RECORD_SIZE)) return true;
      // In the anchor pass an image inside a link writes no record; its alt text is kept as a
      // possible label for that link.
      if (!is_skipped_address(record_.url)) write_record();
    } else if (kind == TAG_IMG && (pass_ == TAG_IMG || in_anchor_)) {
      tag_attribute(image_text_, tag_, "alt", 80);
      if (pass_ == TAG_IMG) {
        record_ = link_record{};
        tag_attribute(record_.url, tag_, "src", 128);
        if (image_text_[0] != '\0')
          copy_text(record_.label, image_text_, 81);
        else
          copy_text(record_.label, record_.url, 81);
        image_text_[0] = '\0';
        record_.kind = LINK_IMG;
        if (!check_disk_space(out_path_, LINK_RECORD_SIZE)) return true;
        // Unlike anchors and areas, an image is recorded even when its address is empty.
        write_record();
      }
    }
    return false;
  }

  bool anchor_end() {
    copy_trimmed(record_.label, text_, 80);
    if (record_.label[0] == '\0') {
      if (image_text_[0] != '\0') {
        std::strcpy(record_.label, "<IMG> ");
        // The prefix takes 6 characters, which leaves 74 of the 80 a label may have.
        copy_trimmed(record_.label + 6, image_text_, 74);
        image_text_[0] = '\0';
      } else {
        copy_text(record_.label, record_.url, 81);
      }
    }
    if (!check_disk_space(out_path_, LINK_RECORD_SIZE)) return true;
    record_.kind = starts_with_nocase(record_.url, "mailto:") ? LINK_MAIL : LINK_HREF;
    if (!is_skipped_address(record_.url)) write_record();
    // Done for skipped addresses too, so that the text of one anchor does not run into the label
    // of the next.
    clear_text();
    collecting_ = false;
    in_anchor_ = false;
    return false;
  }

  // Label and address go on to the user's files: no control byte in them.
  void write_record() {
    drop_control_bytes(record_.label);
    drop_control_bytes(record_.url);
    uint8_t raw[LINK_RECORD_SIZE];
    encode_link_record(record_, raw);
    out_.write(raw, sizeof raw);
  }

  file& out_;
  const char* out_path_;
  int pass_;
  link_record record_;
  char image_text_[81] = {};
  bool in_anchor_ = false;
};

}  // namespace

int link_extract(const char* document, const char* link_file, int pass) {
  file in;
  if (!in.open(document, "rt")) {
    file_error(FE_OPEN, document);
    return 0;
  }
  file out;
  // Append mode lets the passes add to one file; a caller who wants a fresh list must remove the
  // old file first.
  if (!out.open(link_file, "ab")) {
    file_error(FE_CREATE, link_file);
    return 0;
  }
  link_scanner scanner(in, out, link_file, pass);
  scanner.run();
  // Also returned when a full disk ended the pass early; 0 is kept for files that cannot be
  // opened.
  return 1;
}

int link_extract_all(const char* document, const char* link_file) {
  int result = link_extract(document, link_file, TAG_A);
  if (result == 1) result = link_extract(document, link_file, TAG_AREA);
  if (result == 1) result = link_extract(document, link_file, TAG_IMG);
  return result;
}

}  // namespace velk
