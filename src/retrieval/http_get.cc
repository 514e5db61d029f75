// The HTTP/1.0 client: each address of a list fetched, stored as a document and indexed.
#include "retrieval/http_get.h"

#include <cstdio>
#include <cstring>

#include "index/index_file.h"
#include "platform/file.h"
#include "platform/services.h"
#include "retrieval/doc_file_name.h"
#include "retrieval/progress_dots.h"
#include "retrieval/url.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/net.h"

namespace velk {

namespace {

inline constexpr int BLOCK_SIZE = 2048;
inline constexpr int HEADER_LINE_SIZE = 1023;
inline constexpr int URL_MAX = URL_SIZE - 1;    // 128
inline constexpr int LOCATION_MAX = 127;
inline constexpr int CONTENT_TYPE_MAX = 20;
// A chain of redirections longer than this is a loop or a broken site.
inline constexpr int MAX_REDIRECTS = 10;
inline constexpr const char* INCOMPLETE_REPORT = "Transfer incomplete (%lu of %lu bytes).";

// Shared by the header lines and the body blocks.
char block[BLOCK_SIZE];

// Per type, the numbers below this one are known to be taken in this run:
// each stored document would otherwise test every lower name again.
int next_number[DOC_JPEG + 1];

// Leading blanks, then decimal digits up to the first non-digit; a number
// past 32 bits stays at the largest one rather than wrapping to a small one.
uint32_t read_u32(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t n = 0;
  for (; is_digit(*text); ++text) {
    n = n * 10 + uint64_t(*text - '0');
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu + uint64_t(1);
  }
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

// True for an address of some scheme ("https:", "ftp:", "mailto:" ...): a
// letter, then letters, digits, '+', '-' or '.', then ':'.
bool has_scheme(const char* text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  const char* p = text + 1;
  while (letter(*p) || is_digit(*p) || *p == '+' || *p == '-' || *p == '.') ++p;
  return *p == ':';
}

int type_of(const char* content_type) {
  const char* slash = std::strchr(content_type, '/');
  if (!content_type[0] || !slash) return DOC_PLAIN;
  const char* subtype = slash + 1;
  for (int t = DOC_PLAIN; t <= DOC_JPEG; ++t)
    if (starts_with_nocase(subtype, doc_type_name(t))) return t;
  return DOC_PLAIN;
}

// Console output is buffered; what has been printed must be on the screen
// before the run waits on the network.
void show_now() {
  if (sys().console) sys().console->flush();
}

// The size question; false when the user declines.
bool size_accepted(uint32_t length) {
  int16_t limit = settings.size_limit_kb;
  // The quotient compared whole: 40,000,000 bytes must not pass as a
  // negative number of kilobytes.
  if (limit == 0 || int64_t(length / 1000) <= int64_t(limit)) return true;
  put_msg_format(40, true, {long(limit)});
  put_msg(53, false);
  if (ask_yes_no()) return true;
  new_line();
  put_msg(71, true);
  return false;
}

void prepare_entry(index_entry& entry, const char* url) {
  entry = index_entry{};
  entry.unread = UNREAD_MARK;
  copy_text(entry.url, url, sizeof entry.url);
  copy_trimmed(entry.title, url, sizeof entry.title - 1);
  sys().clock->now(entry.date, entry.time);
}

// The address of a location on the same server, cut to the URL field.
void same_server_url(char* url, const char* last_host, uint16_t port, const char* location) {
  char text[URL_SIZE + HOST_SIZE + 16];
  std::snprintf(text, sizeof text, "http://%s", last_host);
  if (port != 80) std::snprintf(text + std::strlen(text), 8, ":%d", int(port));
  copy_text(url, text, URL_SIZE);
  if (location[0] != '/') append_text(url, "/", URL_SIZE);
  append_text(url, location, URL_SIZE);
}

// Stores the document of the final URL; the connection is open on entry
// and the body can be read.
bool store_document(index_entry& entry, const char* path, uint32_t length) {
  char full_path[PATH_SIZE];
  bool known = entry.doc_type >= DOC_PLAIN && entry.doc_type <= DOC_JPEG;
  int first = known ? next_number[entry.doc_type] : 0;
  int number = 0;
  if (!doc_file_name_from(first, number, full_path, entry.file_name, current_data_dir,
                          entry.doc_type, path)) {
    put_msg(41, true);
    return false;
  }
  if (!http_save_body(full_path, length)) {
    discard_file(full_path);
    return false;
  }
  entry.size = length;
  if (!index_append(entry)) {
    remove_file(full_path);
    return false;
  }
  if (known) next_number[entry.doc_type] = number + 1;
  return true;
}

// One line of the list: connect, request, follow redirections, store.
bool fetch_url(char* last_host, char* url) {
  char host[URL_SIZE];
  char path[URL_SIZE];
  uint16_t port;
  url_split(url, host, port, path);
  for (int redirects = 0;;) {
    show_now();
    if (!net_open(last_host, host, port)) return false;
    index_entry entry;
    prepare_entry(entry, url);
    uint32_t length = 0;
    if (!http_request(entry.doc_type, length, path, url)) {
      net_close();
      return false;
    }
    if (std::strcmp(url, entry.url) == 0) {
      bool stored = store_document(entry, path, length);
      net_close();
      return stored;
    }
    net_close();
    put_msg_format(57, true, {url});
    if (++redirects > MAX_REDIRECTS) return false;
    if (starts_with_nocase(url, "http://")) {
      url_split(url, host, port, path);
    } else if (has_scheme(url)) {
      // Another scheme is not ours to fetch, and never a path on this server.
      return false;
    } else {
      char location[URL_SIZE];
      copy_text(location, url, sizeof location);
      copy_text(path, location, URL_SIZE);
      same_server_url(url, last_host, port, location);
    }
  }
}

}  // namespace

int retrieve_list(const char* list_path) {
  if (!net_init()) return 0;
  char last_host[HOST_SIZE] = {};
  int count = 0;
  for (int& n : next_number) n = 0;
  file list;
  if (!list.open(list_path, "rt")) {
    file_error(FE_OPEN, list_path);
    return 0;
  }
  while (list.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    if (is_comment_line(line_buffer[0])) continue;
    char url[URL_SIZE];
    copy_trimmed(url, line_buffer, URL_MAX);
    // Judged after the leading blanks, so an indented address keeps its own
    // scheme rather than getting a second one.
    if (!starts_with_nocase(url, "http://")) {
      std::strcpy(url, "http://");
      copy_trimmed(url + 7, line_buffer, URL_MAX - 7);
    }
    if (fetch_url(last_host, url) && count < 32767) ++count;
  }
  return count;
}

bool http_request(int16_t& doc_type, uint32_t& length, char* path, char* url) {
  char request[URL_SIZE + 32];
  std::snprintf(request, sizeof request, "GET %s %s\r\n", path, "HTTP/1.0");
  if (net_send_text(request) == 0) return false;
  std::snprintf(request, sizeof request, "User-Agent: %s/%s\r\n\r\n", "DORV", "1.00");
  if (net_send_text(request) == 0) return false;

  show_now();
  if (net_read_line(block, HEADER_LINE_SIZE) == 0) return false;
  if (!starts_with_nocase(block, "HTTP/1.0") && !starts_with_nocase(block, "HTTP/1.1")) {
    put_msg(45, true);
    return false;
  }
  uint32_t status = read_u32(block + 8);
  if (status == 0) {
    put_msg(46, true);
    return false;
  }
  if (status != 200 && status != 301 && status != 302) return false;
  bool redirect = status != 200;

  length = 0;
  char content_type[CONTENT_TYPE_MAX + 1] = {};
  while (net_read_line(block, HEADER_LINE_SIZE) != 0) {
    if (starts_with_nocase(block, "Content-Length:")) {
      length = read_u32(block + 15);
    } else if (starts_with_nocase(block, "Content-Type:")) {
      copy_trimmed(content_type, block + 13, CONTENT_TYPE_MAX);
    } else if (redirect && starts_with_nocase(block, "Location:")) {
      char location[LOCATION_MAX + 1];
      // An empty value names no place; the body of this reply is the document.
      if (copy_trimmed(location, block + 9, LOCATION_MAX) > 0) std::strcpy(url, location);
    }
  }
  doc_type = int16_t(type_of(content_type));
  if (!size_accepted(length)) return false;
  return check_disk_space(current_data_dir, length);
}

bool http_save_body(const char* file_path, uint32_t& length) {
  uint32_t announced = length;
  bool progress = (settings.flags & OPT_PROGRESS) != 0;
  bool bar = progress && announced != 0;
  bool counter = progress && announced == 0;
  file out;
  if (!out.open(file_path, "wb")) {
    file_error(FE_CREATE, file_path);
    return false;
  }
  // The body arrives in small blocks; the file takes it in large writes.
  static char file_buffer[1 << 16];
  std::setvbuf(out.handle(), file_buffer, _IOFBF, sizeof file_buffer);
  if (bar) progress_dots(announced, 0);
  length = 0;
  char text[MSG_BUFFER_SIZE];
  for (;;) {
    uint16_t n = net_read(block, BLOCK_SIZE);
    if (n == 0) break;
    if (out.write(block, n) != n) {
      if (bar) progress_dots(0, 0);
      file_error(FE_WRITE, file_path);
      out.close();
      return false;
    }
    length += n;
    if (bar) {
      progress_dots(length, 1);
    } else if (counter) {
      put_char('\r');
      put_text(format_text(text, sizeof text, " %lu", {(unsigned long)length}), false);
    }
    if (progress) show_now();
  }
  bool written = out.flush();
  out.close();
  if (bar) progress_dots(0, 0);
  if (!written) {
    file_error(FE_WRITE, file_path);
    return false;
  }
  put_char('\r');
  put_text(format_text(text, sizeof text, " %lu %s", {(unsigned long)length, msg(54)}), true);
  // A body that ends before its announced length is a broken transfer, not
  // a document.
  if (announced != 0 && length < announced) {
    put_text(format_text(text, sizeof text, INCOMPLETE_REPORT,
                         {(unsigned long)length, (unsigned long)announced}),
             true);
    return false;
  }
  return length != 0;
}

}  // namespace velk
