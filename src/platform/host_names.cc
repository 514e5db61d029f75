// Whole-name conversion with iconv's CP932 table: a name either converts
// completely or stays as it was, so no name is ever cut short.
#include "platform/host_names.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstring>

namespace velk {

namespace {

bool g_utf8 = false;

bool plain_ascii(const char* s) {
  for (; *s; ++s)
    if ((unsigned char)*s >= 0x80) return false;
  return true;
}

// Converts all of in, or returns false.
bool convert(const char* to, const char* from, const char* in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  size_t in_left = std::strlen(in);
  char* src = const_cast<char*>(in);
  std::string result(in_left * 3 + 8, '\0');
  char* dst = result.data();
  size_t out_left = result.size();
  bool ok = iconv(cd, &src, &in_left, &dst, &out_left) != size_t(-1) && in_left == 0 &&
            iconv(cd, nullptr, nullptr, &dst, &out_left) != size_t(-1);
  iconv_close(cd);
  if (!ok) return false;
  result.resize(result.size() - out_left);
  // A NUL inside would cut the name at the host.
  if (result.find('\0') != std::string::npos) return false;
  out = result;
  return true;
}

std::string convert_or_keep(const char* to, const char* from, const char* name) {
  if (!name) return "";
  std::string out;
  if (!g_utf8 || plain_ascii(name) || !convert(to, from, name, out)) return name;
  return out;
}

}  // namespace

void set_host_names_utf8(bool on) { g_utf8 = on; }
bool host_names_utf8() { return g_utf8; }

bool locale_is_utf8() {
  // Only the character set is asked for; the program keeps the C locale so
  // that ctype functions never reinterpret Shift_JIS bytes.
  if (!std::setlocale(LC_CTYPE, "")) return false;
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

std::string host_name(const char* name) { return convert_or_keep("UTF-8", "CP932", name); }
std::string program_name(const char* name) { return convert_or_keep("CP932", "UTF-8", name); }

}  // namespace velk
