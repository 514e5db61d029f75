// The document type table and the numbered names of document files.
#include "retrieval/doc_file_name.h"

#include <cstdio>
#include <cstring>

#include "shell/file_util.h"

namespace velk {

namespace {

struct doc_type_row {
  const char* name;
  const char* prefix;
  const char* extension;
};

inline constexpr doc_type_row DOC_TYPES[] = {
    {"plain", "text", ".txt"},
    {"html", "text", ".htm"},
    {"gif", "img", ".gif"},
    {"jpeg", "img", ".jpg"},
};
inline constexpr int DOC_TYPE_COUNT = 4;

// Names for documents of a type retrieval never produces.
inline constexpr const char* OTHER_NAME = "data";
inline constexpr const char* OTHER_PREFIX = "data";

// The extension of a document of unknown type comes from its address: the
// first '.' of the last segment and up to three letters or digits after it,
// so that the name stays a plain 8.3 name whatever the address holds.
void extension_from_path(char* extension, const char* url_path) {
  extension[0] = '\0';
  const char* segment = std::strrchr(url_path, '/');
  segment = segment ? segment + 1 : url_path;
  const char* dot = std::strchr(segment, '.');
  if (!dot) return;
  int n = 0;
  extension[n++] = '.';
  for (const char* p = dot + 1; n < 4; ++p) {
    char c = *p;
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) break;
    extension[n++] = c;
  }
  extension[n] = '\0';
  if (n == 1) extension[0] = '\0';
}

}  // namespace

const char* doc_type_name(int doc_type) {
  if (doc_type >= 0 && doc_type < DOC_TYPE_COUNT) return DOC_TYPES[doc_type].name;
  return OTHER_NAME;
}

bool doc_file_name(char* full_path, char* file_name, const char* directory, int doc_type,
                   const char* url_path) {
  int number;
  return doc_file_name_from(0, number, full_path, file_name, directory, doc_type, url_path);
}

bool doc_file_name_from(int first, int& number, char* full_path, char* file_name,
                        const char* directory, int doc_type, const char* url_path) {
  const char* prefix = OTHER_PREFIX;
  char extension[5];
  if (doc_type >= 0 && doc_type < DOC_TYPE_COUNT) {
    prefix = DOC_TYPES[doc_type].prefix;
    std::strcpy(extension, DOC_TYPES[doc_type].extension);
  } else {
    extension_from_path(extension, url_path ? url_path : "");
  }
  char name[16];
  for (int n = first < 0 ? 0 : first; n < 10000; ++n) {
    std::snprintf(name, sizeof name, "%s%04d%s", prefix, n, extension);
    join_path(full_path, directory, name);
    if (!file_exists(full_path)) {
      std::strcpy(file_name, name);
      number = n;
      return true;
    }
  }
  return false;
}

}  // namespace velk
