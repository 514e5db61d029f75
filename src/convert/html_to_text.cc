// The HTML-to-text converter: a tokenizer over the source, one pending
// output line broken at word or character boundaries, and one nesting level
// per block construct.
#include "convert/html_to_text.h"

#include <cstring>
#include <memory>
#include <new>

#include "convert/entities.h"
#include "convert/tags.h"
#include "platform/file.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

void text_output::put_raw(const char* bytes, size_t n) {
  if (n > SIZE - used_) {
    flush();
    if (n > SIZE) {
      if (target_ && !failed_ && target_->write(bytes, n) != n) failed_ = true;
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes, n);
  used_ += n;
}

// Text mode: every LF goes out as CR LF.
void text_output::write(const char* text, size_t n) {
  while (n > 0) {
    const char* lf = static_cast<const char*>(std::memchr(text, '\n', n));
    size_t run = lf ? size_t(lf - text) : n;
    if (run > 0) put_raw(text, run);
    if (!lf) return;
    put_raw("\r\n", 2);
    text += run + 1;
    n -= run + 1;
  }
}

void text_output::blanks(int n) {
  static const char BLANKS[] = "                                                                ";
  constexpr int CHUNK = sizeof BLANKS - 1;
  while (n > 0) {
    int k = n < CHUNK ? n : CHUNK;
    put_raw(BLANKS, size_t(k));
    n -= k;
  }
}

bool text_output::flush() {
  if (used_ > 0 && target_ && !failed_ && target_->write(buffer_, used_) != used_) failed_ = true;
  used_ = 0;
  return !failed_;
}

void emit_line(pending_line& line, text_output& out, const text_format& format,
               list_state& list) {
  if (line.empty()) return;
  int indent;
  switch (format.align) {
    case ALIGN_NOLF: indent = 0; break;
    case ALIGN_LEFT: indent = format.indent; break;
    case ALIGN_CENTER: indent = (format.width - line.length) / 2; break;
    case ALIGN_RIGHT: indent = format.width - line.length; break;
    default: indent = format.indent; break;
  }
  if (list.marker == MARK_ITEM) {
    if (indent >= 5) indent -= 5;
    out.blanks(indent);
    list_marker(list, out);
    list.marker = MARK_NONE;
  } else {
    if (list.marker == MARK_TERM && indent >= 5) indent -= 5;
    out.blanks(indent);
  }
  out.write(line.text, size_t(line.length));
  if (format.align != ALIGN_NOLF) out.line_end();
  line.clear();
}

namespace {

bool is_opener(unsigned char c) { return c == '[' || c == '{' || c == '(' || c == '<'; }

char closer_of(unsigned char c) {
  switch (c) {
    case '[': return ']';
    case '{': return '}';
    case '(': return ')';
    default: return '>';
  }
}

// The break search; leading_group_as_text makes a bracket group at the
// very start count as ordinary text.
int break_search(const unsigned char* s, int length, int indent, bool leading_group_as_text) {
  int a = LINE_WIDTH - indent;
  int p = 0;
  int b = 0;
  bool w = false;
  for (;;) {
    if (p >= length) return (b != 0 && !w) ? b : length;
    unsigned char c = s[p];
    if (is_opener(c) && !(leading_group_as_text && p == 0)) {
      int q = find_closing_bracket(reinterpret_cast<const char*>(s), length, p, closer_of(c));
      if (q >= 0 && q < a) {
        p = q + 1;
        continue;
      }
      return p;
    }
    if (c == ' ' && p != 0) {
      const void* next = p + 1 < length ? std::memchr(s + p + 1, ' ', size_t(length - p - 1))
                                        : nullptr;
      if (!(next && static_cast<const unsigned char*>(next) - s < a)) b = p + 1;
      ++p;
      continue;
    }
    if (is_lead_byte(c)) {
      w = true;
      b = 0;
      if (p < a - 1) {
        p += 2;
        continue;
      }
      return p;
    }
    if (p < a) {
      if (w) {
        w = false;
        b = p;
      }
      ++p;
      continue;
    }
    return b != 0 ? b : p;
  }
}

int char_end(const char* text, int length, int at) {
  int n = is_lead_byte(static_cast<unsigned char>(text[at])) ? 2 : 1;
  return at + n > length ? length : at + n;
}

}  // namespace

int find_closing_bracket(const char* text, int length, int at, char closer) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  unsigned char opener = s[at];
  int count = 0;
  for (int p = at; p < length;) {
    unsigned char c = s[p];
    if (is_lead_byte(c)) {
      p += 2;
      continue;
    }
    if (c == opener) ++count;
    if (c == static_cast<unsigned char>(closer)) --count;
    if (count <= 0) return p;
    ++p;
  }
  return -1;
}

int find_line_break(const char* text, int length, int indent) {
  return break_search(reinterpret_cast<const unsigned char*>(text), length, indent, false);
}

int line_cut(const char* text, int length, int indent) {
  int p = find_line_break(text, length, indent);
  if (p > 0 || length == 0) return p;
  // A line that opens with a bracket group too long for the line breaks
  // inside the group like ordinary text; with no room for even that, one
  // character goes.
  if (LINE_WIDTH - indent > 0) {
    p = break_search(reinterpret_cast<const unsigned char*>(text), length, indent, true);
  }
  return p > 0 ? p : char_end(text, length, 0);
}

void wrap_line(pending_line& line, text_output& out, const text_format& format,
               list_state& list) {
  int p = line_cut(line.text, line.length, format.indent);
  char carry[PENDING_SIZE];
  int rest = line.length - p;
  std::memcpy(carry, line.text + p, size_t(rest));
  line.length = p;
  line.text[p] = '\0';
  emit_line(line, out, format, list);
  std::memcpy(line.text, carry, size_t(rest));
  line.length = rest;
  line.text[rest] = '\0';
  line.clean = 0;
}

void make_room(pending_line& line, int n, text_output& out, const text_format& format,
               list_state& list) {
  while (line.length + n > PENDING_MAX && !line.empty()) {
    if (LINE_WIDTH - format.indent <= 0) {
      // The indentation leaves no room at all: the line goes out whole.
      emit_line(line, out, format, list);
      line.clear();
    } else {
      wrap_line(line, out, format, list);
    }
  }
}

void append_pending(pending_line& line, const char* text, int n, text_output& out,
                    const text_format& format, list_state& list) {
  if (n > PENDING_MAX) n = PENDING_MAX;
  make_room(line, n, out, format, list);
  std::memcpy(line.text + line.length, text, size_t(n));
  line.length += n;
  line.text[line.length] = '\0';
}

namespace {

inline constexpr size_t SOURCE_BUFFER = 1 << 16;
// Deeper nesting than this is taken as tags that open no level, so that no
// document can exhaust the stack.
inline constexpr int MAX_LEVELS = 1000;

// The source read in large blocks, CR LF as LF (text mode).
class source_reader {
 public:
  explicit source_reader(file& f) : f_(f) {}
  int get() {
    if (pos_ == end_ && !fill()) return -1;
    unsigned char c = buffer_[pos_++];
    if (c == '\r') {
      if (pos_ == end_ && !fill()) return c;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        return '\n';
      }
    }
    return c;
  }

 private:
  bool fill() {
    if (eof_) return false;
    size_t n = f_.read(buffer_, SOURCE_BUFFER);
    pos_ = 0;
    end_ = n;
    if (n == 0) eof_ = true;
    return n > 0;
  }
  file& f_;
  unsigned char buffer_[SOURCE_BUFFER];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

struct converter {
  explicit converter(file& in, file& out_file) : in(in), out(&out_file) {}
  source_reader in;
  text_output out;
  pending_line line;
  char tag[TAG_TEXT_SIZE] = {};
  int tag_length = 0;
  int levels = 0;
};

bool opens_level(int r) {
  return r == TAG_BLOCKQUOTE || r == TAG_P || r == TAG_DIV || (r >= TAG_OL && r <= TAG_DIR);
}

int convert_level(converter& cv, text_format format, list_state list, uint16_t mode,
                  int opener) {
  pending_line& line = cv.line;
  text_output& out = cv.out;
  bool tag_open = false, bang = false, dash = false;
  bool in_comment = false, in_tag = false, line_start = true;
  ++cv.levels;
  for (;;) {
    int c = cv.in.get();
    if (c < 0) {
      emit_line(line, out, format, list);
      --cv.levels;
      return 0;
    }
    if (line.clean < line.length) line.clean = decode_entities_from(line.text, line.length, line.clean);

    int reserve = (list.marker == MARK_ITEM && format.align == ALIGN_CENTER) ? 5 : 0;
    int threshold = LINE_WIDTH - format.indent - reserve;
    if (threshold >= 0 && line.length >= threshold) wrap_line(line, out, format, list);

    if (c == '<') {
      tag_open = true;
      continue;
    }
    if (c == '>' || cv.tag_length >= TAG_TEXT_LIMIT) {
      if (c != '>' && is_lead_byte(static_cast<unsigned char>(c))) cv.in.get();
      if (dash) {
        in_comment = false;
        dash = false;
        line_start = true;
        continue;
      }
      if (in_comment) {
        line_start = true;
        continue;
      }
      in_tag = false;
      cv.tag[cv.tag_length] = '\0';
      text_format f = format;
      list_state l = list;
      if (cv.tag[0] == '/') {
        int r = end_tag(cv.tag + 1, line, out, f, l, mode);
        if (r == 0 || r == opener) {
          emit_line(line, out, format, list);
          --cv.levels;
          return r;
        }
        format = f;
        list = l;
      } else {
        int r = start_tag(cv.tag, line, out, f, l, mode);
        if (opens_level(r) && cv.levels < MAX_LEVELS) {
          if (r >= TAG_OL && r <= TAG_DIR) l.depth = int16_t(l.depth + 1);
          cv.tag_length = 0;
          cv.tag[0] = '\0';
          line.clear();
          if (convert_level(cv, f, l, mode, r) == 0) {
            --cv.levels;
            return 0;
          }
          // The nested level may have used a number of this list.
          if (list.kind == LIST_ORDERED && (mode & MODE_LIST)) list.counter = int16_t(list.counter + 1);
        } else {
          format = f;
          list = l;
        }
      }
      cv.tag_length = 0;
      cv.tag[0] = '\0';
      line_start = true;
      continue;
    }

    bool lead = is_lead_byte(static_cast<unsigned char>(c));
    int trail = lead ? cv.in.get() : -1;
    if (tag_open) {
      tag_open = false;
      if (c == '!') {
        bang = true;
        continue;
      }
      in_tag = true;
      cv.tag_length = 0;
    }
    if (bang) {
      if (c == '-' && dash) {
        in_comment = true;
        dash = false;
        bang = false;
      } else if (c == '-') {
        dash = true;
      } else {
        bang = false;
        dash = false;
        in_tag = true;
        cv.tag_length = 0;
      }
      continue;
    }
    if (in_comment) {
      dash = c == '-';
      continue;
    }
    if (in_tag) {
      cv.tag[cv.tag_length++] = char(c);
      if (trail >= 0) cv.tag[cv.tag_length++] = char(trail);
      continue;
    }
    if (c == '\n') {
      line_start = true;
      if (mode & MODE_PRE) {
        if (!line.empty()) {
          emit_line(line, out, format, list);
        } else {
          out.line_end();
        }
        line.clear();
      }
      continue;
    }
    if (c == ' ' && line_start && !(mode & MODE_PRE)) continue;
    line_start = false;
    if (!(mode & MODE_TEXT)) continue;
    if (lead && trail < 0) continue;  // a lead byte that ends the file
    if (line.length + 2 > PENDING_MAX) make_room(line, lead ? 2 : 1, out, format, list);
    line.text[line.length++] = char(c);
    if (lead) line.text[line.length++] = char(trail);
    line.text[line.length] = '\0';
  }
}

}  // namespace

int html_to_text(const char* source, const char* destination) {
  if (!check_disk_space(destination, file_size(source))) return 0;
  file in;
  if (!in.open(source, "rb")) {
    file_error(FE_OPEN, source);
    return 0;
  }
  file out;
  if (!out.open(destination, "ab")) {
    file_error(FE_APPEND, destination);
    return 0;
  }
  std::unique_ptr<converter> cv(new (std::nothrow) converter(in, out));
  if (!cv) {
    report_no_memory(source);
    return 0;
  }
  cv->line.clear();
  convert_level(*cv, text_format{}, list_state{}, 0, 0);
  cv->out.line_end();
  bool ok = cv->out.flush() && out.flush();
  cv.reset();
  out.close();
  in.close();
  // A full disk must not pass for a finished conversion.
  if (!ok) {
    file_error(FE_WRITE, destination);
    return 0;
  }
  return 1;
}

}  // namespace velk
