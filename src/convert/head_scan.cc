// The head scan: the title and the base address from an HTML document's head.
#include "convert/head_scan.h"

#include "convert/tag_scanner.h"
#include "convert/tags.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

namespace {

class head_scanner : public tag_scanner {
 public:
  head_scanner(file& in, link_record& result) : tag_scanner(in), result_(result) {}

 private:
  bool tag_end(int kind, bool end) override {
    if (end) {
      if (kind == TAG_TITLE) copy_trimmed(result_.label, text_, 80);
      return kind == TAG_HEAD || kind == TAG_HTML;
    }
    if (kind == TAG_HTML || kind == TAG_HEAD) collecting_ = true;
    if (kind == TAG_BASE) tag_attribute(result_.url, tag_, "href", 128);
    return false;
  }

  link_record& result_;
};

}  // namespace

int head_scan(const char* path, link_record& result) {
  file in;
  if (!in.open(path, "rt")) {
    file_error(FE_OPEN, path);
    return 0;
  }
  result = link_record{};
  head_scanner scanner(in, result);
  scanner.run();
  // The title goes into the index and from there into the user's files.
  drop_control_bytes(result.label);
  drop_control_bytes(result.url);
  return 1;
}

}  // namespace velk
