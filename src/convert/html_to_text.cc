// The HTML-to-text converter: a tokenizer over the source and one nesting
// level per block construct, writing through the text layout.
#include "convert/html_to_text.h"

#include <cstring>
#include <memory>
#include <new>

#include "convert/entities.h"
#include "convert/html_scan.h"
#include "convert/kanji_code.h"
#include "convert/kanji_code_steps.h"
#include "convert/html_to_text_layout.h"
#include "convert/kanji_code_scan.h"
#include "convert/tags.h"
#include "platform/file.h"
#include "platform/file_blocks.h"
#include "shell/file_util.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr size_t SOURCE_BUFFER = 1 << 16;
// The most of a tag's single bytes taken at once at its start: well below
// the limit, so that a tag ending within them never reaches it.
inline constexpr size_t TAG_SPAN = 256;
// Deeper nesting than this is taken as tags that open no level, so that no
// document can exhaust the stack.
inline constexpr int MAX_LEVELS = 1000;

// Where the source's bytes come from: the next block, valid until the next
// call; null at the end.
class block_source {
 public:
  virtual const unsigned char* next(size_t& n) = 0;
  // Whether the blocks already hold what text mode makes of them, so that
  // they are read as they stand.
  virtual bool text_mode() const { return false; }

 protected:
  ~block_source() = default;
};

// A Shift_JIS file as it is.
class file_source final : public block_source {
 public:
  explicit file_source(file& f) : f_(f) {}
  const unsigned char* next(size_t& n) override {
    n = f_.read(buffer_, sizeof buffer_);
    return n ? buffer_ : nullptr;
  }

 private:
  file& f_;
  unsigned char buffer_[SOURCE_BUFFER];
};

// A stored document converted into Shift_JIS with CR LF piece by piece as
// the converter asks for it: the same bytes a copy by code_convert holds,
// without the copy.
class converted_source final : public block_source {
 public:
  // With LF line ends the converter leaves them as they are: text mode
  // would only take back each CR it put before a LF, and leave the CRs of
  // the document as they were (a CR LF of the document came out as CR CR LF
  // and went back to CR LF).
  converted_source(int code, int line_end, scan_path path)
      : steps_(code, line_end == EOL_LF ? EOL_CRLF : line_end, path),
        text_mode_(line_end == EOL_LF) {}
  bool text_mode() const override { return text_mode_; }
  bool open(const char* path) { return in_.open(path); }
  bool read_failed() const { return in_.error(); }
  const unsigned char* next(size_t& n) override {
    n = 0;
    while (!finished_) {
      if (left_ == 0) {
        block_ = in_.next(left_);
        if (!block_ || left_ == 0) {
          left_ = 0;
          finished_ = true;
          n = steps_.finish(out_);
          break;
        }
      }
      size_t k = left_ < PIECE ? left_ : PIECE;
      n = steps_.run(block_, k, out_);
      block_ += k;
      left_ -= k;
      if (n > 0) break;
    }
    return n ? out_ : nullptr;
  }

 private:
  static constexpr size_t PIECE = SOURCE_BUFFER;
  file_blocks in_;
  code_converter steps_;
  bool text_mode_;
  const unsigned char* block_ = nullptr;
  size_t left_ = 0;
  bool finished_ = false;
  unsigned char out_[code_converter::out_size(PIECE)];
};

// The bytes that the steps take as the first of a tag's text right after
// its "<" as they take any other: single bytes but NUL, "!" and the brackets.
struct tag_first_table {
  bool ordinary[256] = {};
  constexpr tag_first_table() {
    for (int c = 1; c < 0x80; ++c) ordinary[c] = c != '!' && c != '<' && c != '>';
  }
};
constexpr tag_first_table TAG_FIRST;

// What the first byte of text is to the shortcut into a text run: a byte
// that no step treats apart, a lead byte, or neither (NUL, blank, line
// end, "&" and the brackets).
inline constexpr unsigned char TEXT_NONE = 0, TEXT_SINGLE = 1, TEXT_LEAD = 2;
struct text_entry_table {
  unsigned char kind[256] = {};
  constexpr text_entry_table() {
    for (int c = 0; c < 256; ++c)
      kind[c] = is_lead_byte(static_cast<unsigned char>(c)) ? TEXT_LEAD : TEXT_SINGLE;
    for (unsigned char c : {'\0', ' ', '\n', '&', '<', '>'}) kind[c] = TEXT_NONE;
  }
};
constexpr text_entry_table TEXT_ENTRY;

// The source read in large blocks, CR LF as LF (text mode). Each block is
// translated as it arrives, so that a byte costs one load.
class source_reader {
 public:
  source_reader(block_source& source, scan_path path) : source_(source), path_(path) {}
  int get() {
    if (pos_ == end_ && !fill()) return -1;
    return data_[pos_++];
  }
  // Appends whole characters to dst while the next byte is no stop byte and
  // len is below limit before each character, within the block at hand (a
  // lead byte that ends the block is left for get).
  void take_run(const bool* stop, char* dst, int& length, int limit) {
    // Locals, since stores through char pointers may alias the members.
    const unsigned char* p = data_ + pos_;
    const unsigned char* const e = data_ + end_;
    int len = length;
    if (path_ != PATH_STEPS) {
      if (!stop[0]) {
        // In a tag, every byte up to a bracket or one above 0x7F goes in
        // as it is.
        size_t room = len < limit ? size_t(limit - len) : 0;
        size_t k = tag_ascii_run(p, size_t(e - p) < room ? size_t(e - p) : room, dst + len, path_);
        len += int(k);
        p += k;
      } else {
        // Whole blocks of plain characters first: each of their bytes goes
        // in as it is.
        while (e - p >= 16 && limit - len >= 16) {
          bool stopped;
          unsigned k = text_run16(p, path_, stopped);
          std::memcpy(dst + len, p, 16);
          len += int(k);
          p += k;
          if (stopped) break;
        }
      }
    }
    while (p < e && len < limit) {
      unsigned char d = *p;
      if (stop[d]) break;
      if (is_lead_byte(d)) {
        // In text a NUL or "&" after a lead byte needs the byte steps.
        // So does a lead byte without a valid second byte.
        if (p + 1 >= e || !is_trail_byte(p[1]) || (stop[0] && (p[1] == 0 || p[1] == '&'))) break;
        dst[len] = char(d);
        dst[len + 1] = char(p[1]);
        len += 2;
        p += 2;
      } else {
        dst[len++] = char(d);
        ++p;
      }
    }
    length = len;
    pos_ = size_t(p - data_);
  }
  // Whether block tests stand in front of the byte steps.
  bool fast() const { return path_ != PATH_STEPS; }
  // What take_tags found.
  enum tag_start { NO_START, TAG_OPEN, TAG_WHOLE, TAG_INERT };
  // The tags from one just opened by "<". A tag starts when the next byte
  // is a single byte that the steps take as its first (else NO_START): the
  // single bytes that follow, up to a bracket, a byte above 0x7F or the end
  // of the block at hand, go into tag as its text (TAG_OPEN). When they end
  // at ">", that is read too, and the result is TAG_WHOLE unless the tag's
  // handler would change nothing. Such a tag leaves what its ">" leaves, a
  // line start, and passed is set: the blanks and line ends after it are
  // passed over when blanks is set, since outside pre they change nothing,
  // and a "<" right after them opens the next tag. TAG_INERT when none
  // does. The reader's place is kept in locals, since the tag's bytes are
  // stored through a char pointer.
  tag_start take_tags(char* tag, int& length, int& number, bool blanks, bool& passed) {
    const unsigned char* const d = data_;
    const size_t e = end_;
    const scan_path path = path_;
    size_t i = pos_;
    passed = false;
    tag_start r;
    for (;;) {
      number = TAG_NOT_KNOWN;
      if (i >= e || !TAG_FIRST.ordinary[d[i]]) {
        r = NO_START;
        break;
      }
      const unsigned char* p = d + i;
      size_t avail = e - i < TAG_SPAN ? e - i : TAG_SPAN;
      size_t k = tag_ascii_run(p, avail, tag, path);
      length = int(k);
      if (k >= avail || p[k] != '>') {
        i += k;
        r = TAG_OPEN;
        break;
      }
      i += k + 1;
      bool end = p[0] == '/';
      const char* name = tag + (end ? 1 : 0);
      size_t room = k - (end ? 1 : 0);
      // A name longer than the longest names no tag: one byte more is enough to tell.
      tag_name n =
          read_tag_name(name, room < TAG_LONGEST_NAME + 1 ? room : TAG_LONGEST_NAME + 1, path);
      // A quote: the name is read the long way.
      if (n.end < room && name[n.end] == '"') {
        r = TAG_WHOLE;
        break;
      }
      number = tag_number_packed(n.head, n.tail, n.end);
      if (!tag_is_inert(number, end)) {
        r = TAG_WHOLE;
        break;
      }
      passed = true;
      length = 0;
      number = TAG_NOT_KNOWN;
      tag[0] = '\0';
      if (blanks) i += blank_run(d + i, e - i, path);
      if (i >= e || d[i] != '<') {
        r = TAG_INERT;
        break;
      }
      ++i;
    }
    pos_ = i;
    return r;
  }
  // Reads the next byte of the block at hand into to when it is a valid
  // second byte of a pair.
  bool take_second(char* to) {
    if (pos_ >= end_) return false;
    unsigned char t = data_[pos_];
    if (!is_trail_byte(t)) return false;
    *to = char(t);
    ++pos_;
    return true;
  }
  // Reads the next byte of the block at hand when it is b.
  bool take_byte(unsigned char b) {
    if (pos_ >= end_ || data_[pos_] != b) return false;
    ++pos_;
    return true;
  }
  // Passes over the blanks and line ends of the block at hand that the
  // steps outside a tag, with nothing to decode or wrap, would pass over at
  // the start of a line: all of them, since a line end starts one too.
  void skip_blanks() { pos_ += blank_run(data_ + pos_, end_ - pos_, path_); }
  // skip_blanks, then whether the next bytes of the block at hand are a
  // character that text takes as it stands: a byte that stop does not name,
  // and for a lead byte a valid second byte.
  bool skip_blanks_to_character(const bool* stop) {
    skip_blanks();
    return at_character(stop);
  }
  // Whether the next bytes of the block at hand are a character that text
  // takes as it stands, as above.
  bool at_character(const bool* stop) const {
    if (pos_ >= end_ || stop[data_[pos_]]) return false;
    if (!is_lead_byte(data_[pos_])) return true;
    return pos_ + 1 < end_ && is_trail_byte(data_[pos_ + 1]);
  }

 private:
  // Kept out of line so that get stays small enough to inline.
  [[gnu::noinline]] bool fill() {
    for (;;) {
      if (left_ == 0) {
        if (eof_) return false;
        from_ = source_.next(left_);
        if (!from_ || left_ == 0) {
          left_ = 0;
          eof_ = true;
          if (!held_cr_) return false;
          // A CR that ends the file stays a CR.
          held_cr_ = false;
          data_ = buffer_;
          buffer_[0] = '\r';
          pos_ = 0;
          end_ = 1;
          return true;
        }
      }
      if (source_.text_mode()) {
        data_ = from_;
        pos_ = 0;
        end_ = left_;
        left_ = 0;
        return true;
      }
      data_ = buffer_;
      size_t n = left_ < SOURCE_BUFFER ? left_ : SOURCE_BUFFER;
      const unsigned char* s = from_;
      from_ += n;
      left_ -= n;
      size_t w = 0;
      // The CR held from the block before goes unless a LF follows it.
      if (held_cr_) {
        held_cr_ = false;
        if (s[0] != '\n') buffer_[w++] = '\r';
      }
      // A CR at the end of the block waits for the first byte of the next.
      if (s[n - 1] == '\r') {
        held_cr_ = true;
        --n;
      }
      w += drop_crlf_cr(s, n, buffer_ + w, path_);
      if (w == 0) continue;
      pos_ = 0;
      end_ = w;
      return true;
    }
  }
  block_source& source_;
  scan_path path_;
  const unsigned char* from_ = nullptr;  // the rest of the source's block
  size_t left_ = 0;
  // Room for a held CR and for the block tests' whole-block stores.
  unsigned char buffer_[SOURCE_BUFFER + 1 + 16];
  const unsigned char* data_ = buffer_;  // the block at hand
  size_t pos_ = 0;
  size_t end_ = 0;
  bool held_cr_ = false;
  bool eof_ = false;
};

struct converter {
  converter(block_source& in, file& out_file, scan_path path) : in(in, path), out(&out_file) {}
  source_reader in;
  text_output out;
  pending_line line;
  char tag[TAG_TEXT_SIZE] = {};
  int tag_length = 0;
  // The number of the tag in tag when its start found it, else TAG_NOT_KNOWN.
  int tag_known = TAG_NOT_KNOWN;
  int levels = 0;
};

struct stop_table {
  bool stop[256] = {};
  // nul: NUL stops too (and so do NUL and "&" as the second byte of a pair).
  constexpr stop_table(const char* bytes, bool nul) {
    for (; *bytes; ++bytes) stop[static_cast<unsigned char>(*bytes)] = true;
    stop[0] = nul;
  }
};
constexpr stop_table TAG_STOPS("<>", false);
constexpr stop_table TEXT_STOPS("<>\n&", true);
const bool* const STOP_IN_TAG = TAG_STOPS.stop;
const bool* const STOP_IN_TEXT = TEXT_STOPS.stop;

// The length at which the pending line is wrapped before the next byte.
int wrap_threshold(const text_format& format, const list_state& list) {
  int reserve = (list.marker == MARK_ITEM && format.align == ALIGN_CENTER) ? 5 : 0;
  return LINE_WIDTH - format.indent - reserve;
}

bool opens_level(int r) {
  return r == TAG_BLOCKQUOTE || r == TAG_P || r == TAG_DIV || (r >= TAG_OL && r <= TAG_DIR);
}

// The rest of a tag, as the steps in a tag take it byte by byte; the byte
// that ends it (or -1 at the end) is left in held.
void collect_tag(converter& cv, int& held) {
  for (;;) {
    cv.in.take_run(STOP_IN_TAG, cv.tag, cv.tag_length, TAG_TEXT_LIMIT);
    if (cv.tag_length >= TAG_TEXT_LIMIT) break;
    int d = cv.in.get();
    if (d < 0 || d == '<' || d == '>') {
      held = d;
      break;
    }
    cv.tag[cv.tag_length++] = char(d);
    if (is_lead_byte(static_cast<unsigned char>(d))) {
      int t = cv.in.get();
      if (t < 0) {
        held = t;
        break;
      }
      if (!is_trail_byte(static_cast<unsigned char>(t))) {
        --cv.tag_length;
        held = t;
        break;
      }
      cv.tag[cv.tag_length++] = char(t);
    }
  }
}

int convert_level(converter& cv, text_format format, list_state list, uint16_t mode, int opener) {
  pending_line& line = cv.line;
  text_output& out = cv.out;
  bool tag_open = false, bang = false, dash = false;
  bool in_comment = false, in_tag = false, line_start = true;
  ++cv.levels;
  int held = -2;  // a byte read ahead by a fast path
  // What wrap_threshold gives, found anew whenever format or list may change.
  int threshold = wrap_threshold(format, list);
  // Outside a tag and a comment, with nothing to decode or wrap, a line
  // end or a blank that starts a line changes nothing but line_start, and
  // neither do the steps before the next byte: the blanks and line ends
  // that follow are passed over at once.
  auto idle = [&] {
    return cv.in.fast() && line.clean == line.length && cv.tag_length < TAG_TEXT_LIMIT &&
           !(threshold >= 0 && line.length >= threshold && !line.empty());
  };
  // The tags from a "<" just read, opened as take_tags says, leaving the
  // state the steps would leave; a whole tag's ">" is for the caller.
  // Inlined into both places, since a call would keep the state in memory.
  auto open_tags = [&]() __attribute__((always_inline)) {
    bool passed;
    source_reader::tag_start r =
        cv.in.take_tags(cv.tag, cv.tag_length, cv.tag_known, !(mode & MODE_PRE), passed);
    if (passed) {
      in_tag = false;
      line_start = true;
    }
    tag_open = r == source_reader::NO_START;
    if (r == source_reader::TAG_WHOLE || r == source_reader::TAG_OPEN) in_tag = true;
    if (r == source_reader::TAG_OPEN) collect_tag(cv, held);
    return r;
  };
  for (;;) {
    int c;
    if (held != -2) {
      c = held;
      held = -2;
    } else {
      c = cv.in.get();
    }
    if (c < 0) {
      emit_line(line, out, format, list);
      --cv.levels;
      return 0;
    }
    bool settled;
    // Text outside a tag and a comment while the line is short and has
    // nothing to decode: a byte that no step treats apart, or a pair with a
    // valid second byte (never "&"), goes in as the steps would put it, and
    // the steps before it change nothing.
    if (unsigned char kind = TEXT_ENTRY.kind[c];
        kind != TEXT_NONE && !tag_open && !bang && !in_comment && !in_tag && (mode & MODE_TEXT) &&
        line.clean == line.length && line.length < threshold && cv.tag_length < TAG_TEXT_LIMIT &&
        cv.in.fast() && (kind == TEXT_SINGLE || cv.in.take_second(line.text + line.length + 1))) {
      line_start = false;
      line.text[line.length] = char(c);
      line.length += kind;
      line.clean = line.length;
      settled = true;
    } else {
      if (line.clean < line.length)
        line.clean = decode_entities_from(line.text, line.length, line.clean);

      if (threshold >= 0 && line.length >= threshold && !line.empty()) {
        wrap_line(line, out, format, list);
        threshold = wrap_threshold(format, list);
      }

      // Inside a comment a "<" is a comment byte like any other.
      if (c == '<' && !in_comment) {
      open_tag:
        tag_open = true;
        // With nothing to decode or wrap and no "<!" under way, a "<" and an
        // ordinary byte after it open a tag as the steps would, and the steps
        // before that byte change nothing.
        if (!bang && !dash && cv.tag_length < TAG_TEXT_LIMIT && line.clean == line.length &&
            (threshold < 0 || line.length < threshold) && cv.in.fast()) {
          // The tag's ">" is taken at once: the steps before it change nothing.
          if (open_tags() == source_reader::TAG_WHOLE) c = '>';
        }
        if (c != '>') continue;
      }
      if (c == '>' || cv.tag_length >= TAG_TEXT_LIMIT) {
        if (c != '>' && is_lead_byte(static_cast<unsigned char>(c))) {
          int t = cv.in.get();
          if (t >= 0 && !is_trail_byte(static_cast<unsigned char>(t))) held = t;
        }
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
          int r = end_tag(cv.tag + 1, line, out, f, l, mode, cv.tag_known);
          if (r == 0 || r == opener) {
            emit_line(line, out, format, list);
            --cv.levels;
            return r;
          }
          format = f;
          list = l;
        } else {
          int r = start_tag(cv.tag, line, out, f, l, mode, cv.tag_known);
          if (opens_level(r) && cv.levels < MAX_LEVELS) {
            if (r >= TAG_OL && r <= TAG_DIR) l.depth = int16_t(l.depth + 1);
            cv.tag_length = 0;
            cv.tag_known = TAG_NOT_KNOWN;
            cv.tag[0] = '\0';
            line.clear();
            if (convert_level(cv, f, l, mode, r) == 0) {
              --cv.levels;
              return 0;
            }
            // The nested level may have used a number of this list.
            if (list.kind == LIST_ORDERED && (mode & MODE_LIST))
              list.counter = int16_t(list.counter + 1);
          } else {
            format = f;
            list = l;
          }
        }
        cv.tag_length = 0;
        cv.tag_known = TAG_NOT_KNOWN;
        cv.tag[0] = '\0';
        line_start = true;
        threshold = wrap_threshold(format, list);
        // The blanks and line ends after a tag start a line outside pre: with
        // nothing to decode or wrap before them they change nothing, and
        // are passed over here.
        if (held == -2 && !tag_open && !bang && !dash && !in_comment && !(mode & MODE_PRE) &&
            cv.in.fast()) {
          // Text the handler appended without an "&" has nothing to decode:
          // the decoding the steps begin the next byte with changes nothing.
          if (line.clean < line.length &&
              !std::memchr(line.text + line.clean, '&', size_t(line.length - line.clean)))
            line.clean = line.length;
          if (idle()) {
            cv.in.skip_blanks();
            // A "<" right after them opens the next tag here: the steps
            // before it change nothing.
            if (cv.in.take_byte('<')) {
              c = '<';
              goto open_tag;
            }
          }
        }
        continue;
      }

      bool lead = is_lead_byte(static_cast<unsigned char>(c));
      int trail = lead ? cv.in.get() : -1;
      // A lead byte without a valid second byte is dropped; the byte after it
      // (a line end, a '<') is taken on its own.
      if (trail >= 0 && !is_trail_byte(static_cast<unsigned char>(trail))) {
        held = trail;
        continue;
      }
      if (tag_open) {
        tag_open = false;
        if (c == '!') {
          bang = true;
          continue;
        }
        in_tag = true;
        cv.tag_length = 0;
        cv.tag_known = TAG_NOT_KNOWN;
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
          cv.tag_known = TAG_NOT_KNOWN;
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
        // While the pending line has nothing to decode or wrap, the steps
        // before each byte change nothing: collect the rest of the tag here.
        if (line.clean == line.length && (threshold < 0 || line.length < threshold))
          collect_tag(cv, held);
        continue;
      }
      if (c == '\n') {
        line_start = true;
        if (mode & MODE_PRE) {
          if (!line.empty()) {
            emit_line(line, out, format, list);
            threshold = wrap_threshold(format, list);
          } else {
            out.line_end();
          }
          line.clear();
        } else if (idle()) {
          cv.in.skip_blanks();
        }
        continue;
      }
      if (c == ' ' && line_start && !(mode & MODE_PRE)) {
        if (idle()) cv.in.skip_blanks();
        continue;
      }
      line_start = false;
      if (!(mode & MODE_TEXT)) continue;
      if (lead && trail < 0) continue;  // a lead byte that ends the file
      // The line is a NUL-terminated text: a NUL added to it adds nothing.
      if (c == 0) continue;
      bool pair = lead && trail != 0;
      if (line.length + 2 > PENDING_MAX) {
        make_room(line, pair ? 2 : 1, out, format, list);
        threshold = wrap_threshold(format, list);
      }
      // An "&" may also stand second in a pair: references are found byte by byte.
      settled = line.clean == line.length && c != '&' && !(pair && trail == '&');
      line.text[line.length++] = char(c);
      if (pair) line.text[line.length++] = char(trail);
      if (settled) line.clean = line.length;
    }
    // Ordinary text while the line is short and has nothing to decode:
    // the steps before each byte would change nothing.
    while (settled && line.length < threshold) {
      cv.in.take_run(STOP_IN_TEXT, line.text, line.length, threshold);
      line.clean = line.length;
      if (line.length >= threshold) break;
      int d = cv.in.get();
      if (d == '\n' && !(mode & MODE_PRE) && idle()) {
        // A line end and the blanks after it change nothing but line_start,
        // which the next character sets again when text takes it as it stands.
        if (cv.in.skip_blanks_to_character(STOP_IN_TEXT)) continue;
        line_start = true;
        break;
      }
      if (d == '<' && cv.in.fast()) {
        // A tag in text opens here as at the "<" of any other: nothing is
        // left to decode or wrap, and no "<!" is under way. After tags that
        // change nothing, a character text takes as it stands goes on with
        // the text.
        source_reader::tag_start r = open_tags();
        if (r == source_reader::TAG_INERT && cv.in.at_character(STOP_IN_TEXT)) {
          line_start = false;
          continue;
        }
        if (r == source_reader::TAG_WHOLE) held = '>';
        break;
      }
      if (d <= 0 || d == '<' || d == '>' || d == '\n' || d == '&') {
        held = d;
        break;
      }
      if (is_lead_byte(static_cast<unsigned char>(d))) {
        int t = cv.in.get();
        if (t < 0 || !is_trail_byte(static_cast<unsigned char>(t))) {
          held = t;
          break;
        }
        line.text[line.length++] = char(d);
        if (t != 0) line.text[line.length++] = char(t);
        if (t == '&') {
          line.clean = line.length - 1;
          break;
        }
      } else {
        line.text[line.length++] = char(d);
      }
      line.clean = line.length;
    }
    line.text[line.length] = '\0';
  }
}

// The conversion of a whole source into destination, opened for appending.
int convert_into(block_source& source, const char* source_name, const char* destination,
                 scan_path path) {
  file out;
  if (!out.open(destination, "ab")) {
    file_error(FE_APPEND, destination);
    return 0;
  }
  std::unique_ptr<converter> cv(new (std::nothrow) converter(source, out, path));
  if (!cv) {
    report_no_memory(source_name);
    return 0;
  }
  cv->line.clear();
  convert_level(*cv, text_format{}, list_state{}, 0, 0);
  cv->out.line_end();
  bool ok = cv->out.flush() && out.flush();
  cv.reset();
  out.close();
  // A full disk must not pass for a finished conversion.
  if (!ok) {
    file_error(FE_WRITE, destination);
    return 0;
  }
  return 1;
}

}  // namespace

int html_to_text(const char* source, const char* destination) {
  return html_to_text(source, destination, fast_path());
}

int html_to_text(const char* source, const char* destination, scan_path path) {
  if (!check_disk_space(destination, file_size(source))) return 0;
  file in;
  if (!in.open(source, "rb")) {
    file_error(FE_OPEN, source);
    return 0;
  }
  std::unique_ptr<file_source> blocks(new (std::nothrow) file_source(in));
  if (!blocks) {
    report_no_memory(source);
    return 0;
  }
  int r = convert_into(*blocks, source, destination, path);
  in.close();
  return r;
}

int document_to_text(const char* source, const char* destination) {
  return document_to_text(source, destination, fast_path());
}

int document_to_text(const char* source, const char* destination, scan_path path) {
  code_info info;
  if (!code_detect(source, info)) return 0;
  // The room a copy in Shift_JIS would take: each line end that is not
  // CR LF gains one byte.
  uint32_t need = file_size(source);
  if (info.line_end != EOL_CRLF) need += info.line_ends;
  if (!check_disk_space(destination, need)) return 0;
  std::unique_ptr<converted_source> blocks(
      new (std::nothrow) converted_source(info.code, info.line_end, PATH_WIDE));
  if (!blocks) {
    report_no_memory(source);
    return 0;
  }
  if (!blocks->open(source)) {
    file_error(FE_OPEN, source);
    return 0;
  }
  if (!convert_into(*blocks, source, destination, path)) return 0;
  // Nor may a source that could not be read to its end.
  if (blocks->read_failed()) {
    file_error(FE_OPEN, source);
    return 0;
  }
  return 1;
}

}  // namespace velk
