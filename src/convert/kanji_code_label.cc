// The charset labels a document gives itself near its start.
#include "convert/kanji_code_steps.h"

#include <cstring>

#include "shell/text_util.h"

namespace velk {
namespace {

// Scans at most the first LABEL_SPAN bytes of a document for charset= or encoding= between < and
// >, and turns each value into a CODE_ constant through a fixed table. charset_labels walks the
// bytes and cuts out the value, label_code looks it up, and both compare through starts_nocase. No
// state is kept between calls.
struct label {
  const char* name;
  int code;
};
// The labels of the Encoding Standard for the four codes, and cp932.
constexpr label LABELS[] = {
    {"unicode-1-1-utf-8", CODE_UTF8},
    {"unicode11utf8", CODE_UTF8},
    {"unicode20utf8", CODE_UTF8},
    {"utf-8", CODE_UTF8},
    {"utf8", CODE_UTF8},
    {"x-unicode20utf8", CODE_UTF8},
    {"cseucpkdfmtjapanese", CODE_EUC},
    {"euc-jp", CODE_EUC},
    {"x-euc-jp", CODE_EUC},
    {"csiso2022jp", CODE_JIS},
    {"iso-2022-jp", CODE_JIS},
    {"csshiftjis", CODE_SJIS},
    {"ms932", CODE_SJIS},
    {"ms_kanji", CODE_SJIS},
    {"shift-jis", CODE_SJIS},
    {"shift_jis", CODE_SJIS},
    {"sjis", CODE_SJIS},
    {"windows-31j", CODE_SJIS},
    {"x-sjis", CODE_SJIS},
    {"cp932", CODE_SJIS},
};

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The length test comes first, so a word longer than the n bytes left is refused before any
// comparison.
bool starts_nocase(const unsigned char* p, size_t n, const char* word) {
  size_t k = std::strlen(word);
  return k <= n && equal_nocase_n(reinterpret_cast<const char*>(p), word, k);
}

// The code a label names, or 0.
int label_code(const unsigned char* p, size_t n) {
  for (const label& l : LABELS)
    if (std::strlen(l.name) == n && starts_nocase(p, n, l.name)) return l.code;
  return 0;
}

}  // namespace

// Stores up to max codes in document order, repeats included, and returns how many; unknown labels
// take no slot.
int charset_labels(const unsigned char* head, size_t n, int* codes, int max) {
  if (n > LABEL_SPAN) n = LABEL_SPAN;
  int found = 0;
  bool in_tag = false;
  for (size_t i = 0; i < n && found < max; ++i) {
    unsigned char c = head[i];
    if (c == '<') in_tag = true;
    if (c == '>') in_tag = false;
    if (!in_tag) continue;
    size_t k;
    if (starts_nocase(head + i, n - i, "charset")) {
      k = i + 7;
    } else if (starts_nocase(head + i, n - i, "encoding")) {
      k = i + 8;
    } else {
      continue;
    }
    while (k < n && is_space(head[k])) ++k;
    if (k >= n || head[k] != '=') continue;
    ++k;
    while (k < n && is_space(head[k])) ++k;
    // The opening quote is optional, since in content="text/html; charset=utf-8" it stands before
    // the word.
    if (k < n && (head[k] == '"' || head[k] == '\'')) ++k;
    size_t start = k;
    while (k < n && !is_space(head[k]) && head[k] != '"' && head[k] != '\'' && head[k] != ';' &&
           head[k] != '>' && head[k] != '/' && head[k] != '?') {
      ++k;
    }
    // A value cut by the end of the span is no label.
    if (k >= n) break;
    int code = label_code(head + start, k - start);
    if (code != 0) codes[found++] = code;
    // The loop's ++i then lands on the byte that ended the value: in <meta charset=sjis> k is 18,
    // so the > there still clears in_tag.
    i = k - 1;
  }
  return found;
}

}  // namespace velk
