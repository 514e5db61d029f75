// A stored document copied into Shift_JIS with CR LF line ends.
#include "convert/document_copy.h"

#include "convert/kanji_code.h"
#include "shell/file_util.h"

namespace velk {

bool document_copy(const char* source, const char* target) {
  code_info info;
  if (!code_detect(source, info)) return false;
  uint32_t need = file_size(source);
  // Each line end that is not CR LF gains one byte.
  if (info.line_end != EOL_CRLF) need += info.line_ends;
  if (!check_disk_space(target, need)) return false;
  return code_convert(source, target, info.code, info.line_end);
}

}  // namespace velk
