// The HTTP/1.0 client: each address of a list fetched, stored as a document and indexed.
#include "retrieval/http_get.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "index/index_file.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/services.h"
#include "retrieval/connection.h"
#include "retrieval/doc_file_name.h"
#include "retrieval/progress_dots.h"
#include "retrieval/request_text.h"
#include "retrieval/url.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/file_util.h"
#include "shell/keys.h"
#include "shell/messages.h"
#include "shell/text_util.h"
#include "transport/line_reader.h"
#include "transport/net.h"

namespace velk {

namespace {

inline constexpr int BLOCK_SIZE = 2048;
inline constexpr int HEADER_LINE_SIZE = 1023;
inline constexpr int URL_MAX = URL_SIZE - 1;  // 128
inline constexpr int LOCATION_MAX = 127;
inline constexpr int CONTENT_TYPE_MAX = 20;
// A chain of redirections longer than this is a loop or a broken site.
inline constexpr int MAX_REDIRECTS = 10;
inline constexpr const char* INCOMPLETE_REPORT = "Transfer incomplete (%lu of %lu bytes).";
inline constexpr const char* BROKEN_REPORT = "Transfer incomplete (%lu bytes).";
inline constexpr const char* TOO_LARGE_REPORT = "Document too large: 4 GiB or more.";
inline constexpr const char* TOO_LARGE = "too large (4 GiB or more)";
// The index entry's size field is 32 bits.
inline constexpr uint64_t MAX_BODY = 0xFFFFFFFFu;
// A body of unknown length leaves this much of the drive free: 1 MB, or 1%
// of a smaller drive.
inline constexpr uint32_t RESERVE_MAX = 1000000;
// Free space is asked again after this many bytes of a growing body.
inline constexpr uint32_t ROOM_RECHECK = 1000000;
inline constexpr int REASON_MAX = 80;

// Shared by the header lines and the body blocks.
char block[BLOCK_SIZE];

run_report report;

// Why the address being fetched stored nothing; the first reason counts.
char reason[REASON_MAX + 1];
// True once the first byte of a reply to the current address has come.
bool reply_started;
// A 301 or 302 without a place to go: its own body is the document.
bool unlocated;

void note_reason(const char* text) {
  if (reason[0]) return;
  // Text from the server goes into the list: printable ASCII only.
  int n = 0;
  for (const char* p = text; *p && n < REASON_MAX; ++p, ++n) {
    unsigned char c = static_cast<unsigned char>(*p);
    reason[n] = c >= 0x20 && c < 0x7F ? char(c) : '?';
  }
  reason[n] = '\0';
}

// Per type, the numbers below this one are known to be taken in this run:
// each stored document would otherwise test every lower name again.
int next_number[DOC_JPEG + 1];

// Leading blanks, then decimal digits up to the first non-digit; a number
// past 32 bits stays just above them rather than wrapping to a small one.
uint64_t read_length(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t n = 0;
  for (; is_digit(*text); ++text) {
    n = n * 10 + uint64_t(*text - '0');
    if (n > MAX_BODY) n = MAX_BODY + 1;
  }
  return n;
}

uint32_t read_u32(const char* text) {
  uint64_t n = read_length(text);
  return n > MAX_BODY ? uint32_t(MAX_BODY) : uint32_t(n);
}

// One line of the reply; the rest of a line longer than the buffer is read
// and dropped, never taken for a further header.
uint16_t read_header_line() {
  return read_line_dropping_rest(block, HEADER_LINE_SIZE, conn_read_line);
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

bool above_size_limit(uint64_t length) {
  int16_t limit = settings.size_limit_kb;
  // The quotient compared whole: 40,000,000 bytes must not pass as a
  // negative number of kilobytes.
  return limit != 0 && int64_t(length / 1000) > int64_t(limit);
}

// The size question; false when the user declines.
bool size_accepted(uint64_t length) {
  if (!above_size_limit(length)) return true;
  put_msg_format(40, true, {long(settings.size_limit_kb)});
  put_msg(53, false);
  if (ask_yes_no()) return true;
  new_line();
  put_msg(71, true);
  char text[48];
  std::snprintf(text, sizeof text, "size declined (%llu KB)", (unsigned long long)(length / 1000));
  note_reason(text);
  return false;
}

// The drive of the data directory keeps a reserve free while a body of
// unknown length grows; the free space is asked again whenever what was
// written since could have used it up, and every ROOM_RECHECK bytes.
class body_room {
 public:
  explicit body_room(const char* directory) : directory_(directory) {
    uint64_t total = 0;
    reserve_ = RESERVE_MAX;
    if (sys().disk->total_space(directory, total) && total / 100 < RESERVE_MAX)
      reserve_ = uint32_t(total / 100);
  }
  // False, with the free-space message, when n more bytes would cut into
  // the reserve; out is flushed first, so the drive has seen what it holds.
  bool allows(file& out, uint32_t n) {
    if (uint64_t(written_) + n <= budget_ && written_ < ROOM_RECHECK) {
      written_ += n;
      return true;
    }
    out.flush();
    uint32_t free = disk_free(directory_);
    uint64_t needed = uint64_t(n) + reserve_;
    if (free < needed) {
      check_disk_space(directory_, needed > MAX_BODY ? uint32_t(MAX_BODY) : uint32_t(needed));
      return false;
    }
    budget_ = free - reserve_;
    written_ = n;
    return true;
  }

 private:
  const char* directory_;
  uint32_t reserve_;
  uint64_t budget_ = 0;
  uint32_t written_ = 0;
};

void prepare_entry(index_entry& entry, const char* url) {
  entry = index_entry{};
  entry.unread = UNREAD_MARK;
  copy_text(entry.url, url, sizeof entry.url);
  copy_trimmed(entry.title, url, sizeof entry.title - 1);
  sys().clock->now(entry.date, entry.time);
}

// The address of a location on the same server, cut to the URL field.
void same_server_url(char* url, bool tls, const char* server, uint16_t port, const char* location) {
  char text[URL_SIZE + HOST_SIZE + 16];
  std::snprintf(text, sizeof text, "%s%s", scheme_prefix(tls), server);
  if (port != default_port(tls)) std::snprintf(text + std::strlen(text), 8, ":%d", int(port));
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
  for (;;) {
    if (!doc_file_name_from(first,
                            number,
                            full_path,
                            entry.file_name,
                            current_data_dir,
                            entry.doc_type,
                            path)) {
      put_msg(41, true);
      note_reason("no free file number");
      return false;
    }
    // The name is claimed by creating the file: another velk run storing into
    // the same directory at the same moment then takes the next one.
    test_step_pause();
    file claim;
    if (claim.open(full_path, "wbx")) break;
    if (errno != EEXIST) break;  // the body's own open reports the failure
    first = number + 1;
  }
  if (!http_save_body(full_path, length)) {
    discard_file(full_path);
    return false;
  }
  entry.size = length;
  if (!index_append(entry)) {
    remove_file(full_path);
    note_reason("index not written");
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
  bool tls = url_is_https(url);
  url_split(url, host, port, path);
  for (int redirects = 0;;) {
    show_now();
    if (!conn_open(last_host, tls, host, port)) {
      note_reason(net_failure_reason());
      return false;
    }
    index_entry entry;
    prepare_entry(entry, url);
    uint32_t length = 0;
    if (!http_request(entry.doc_type, length, path, url)) {
      conn_close();
      return false;
    }
    if (std::strcmp(url, entry.url) == 0) {
      bool stored = store_document(entry, path, length);
      conn_close();
      return stored;
    }
    conn_close();
    put_msg_format(57, true, {url});
    if (++redirects > MAX_REDIRECTS) {
      note_reason("too many redirections");
      return false;
    }
    if (url_is_web(url)) {
      tls = url_is_https(url);
      url_split(url, host, port, path);
    } else if (url_has_scheme(url)) {
      // Another scheme is not ours to fetch, and never a path on this server.
      note_reason("redirected to another scheme");
      return false;
    } else {
      char location[URL_SIZE];
      copy_text(location, url, sizeof location);
      copy_text(path, location, URL_SIZE);
      same_server_url(url, tls, conn_server(), port, location);
    }
  }
}

}  // namespace

const run_report& last_run() { return report; }

std::string report_line(const char* line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int retrieve_list(const char* list_path) {
  report = run_report{};
  if (!net_init()) return 0;
  char last_host[HOST_SIZE] = {};
  int count = 0;
  for (int& n : next_number) n = 0;
  file list;
  if (!list.open(list_path, "rt")) {
    file_error(FE_OPEN, list_path);
    return 0;
  }
  bool cancelled_before = false;
  while (list.read_line(line_buffer, LINE_BUFFER_SIZE)) {
    if (is_comment_line(line_buffer[0])) continue;
    char url[URL_SIZE];
    copy_trimmed(url, line_buffer, URL_MAX);
    // Judged after the leading blanks, so an indented address keeps its own
    // scheme rather than getting a second one.
    if (!url_is_web(url)) {
      std::strcpy(url, "http://");
      copy_trimmed(url + 7, line_buffer, URL_MAX - 7);
    }
    line_outcome outcome;
    outcome.line = report_line(line_buffer);
    reason[0] = '\0';
    reply_started = false;
    net_watch_reset();
    outcome.stored = fetch_url(last_host, url);
    if (outcome.stored && count < 32767) ++count;
    bool cancelled = !outcome.stored && net_cancelled();
    if (cancelled) {
      new_line();
      put_msg(71, true);
      reason[0] = '\0';
      note_reason("cancelled");
      net_watch_second_escape();
    }
    if (!outcome.stored) outcome.reason = reason[0] ? reason : "failed";
    report.lines.push_back(outcome);
    // A second Esc in one wait, or Esc again before the next address
    // answered at all, ends the run; what was not tried stays in the list.
    if (cancelled && (net_watch_escapes() > 1 || (cancelled_before && !reply_started))) {
      report.ended = true;
      break;
    }
    cancelled_before = cancelled;
  }
  // Keys typed during the run are not commands for the menu that follows.
  net_watch_keys();
  net_watch_reset();
  return count;
}

bool http_request(int16_t& doc_type, uint32_t& length, char* path, char* url) {
  char target[REQUEST_TEXT_SIZE];
  if (conn_via_proxy())
    absolute_target(target, sizeof target, false, conn_host(), conn_port(), path);
  else
    copy_text(target, path, sizeof target);
  char request[REQUEST_TEXT_SIZE + 32];
  request_line_text(request, sizeof request, target);
  if (conn_send_text(request) == 0) {
    note_reason(net_failure_reason());
    return false;
  }
  request_header_text(request, sizeof request, conn_host(), conn_port(), conn_tls());
  if (conn_send_text(request) == 0) {
    note_reason(net_failure_reason());
    return false;
  }

  show_now();
  if (read_header_line() == 0) {
    note_reason(net_failed() ? net_failure_reason() : "no reply");
    return false;
  }
  reply_started = true;
  if (!starts_with_nocase(block, "HTTP/1.0") && !starts_with_nocase(block, "HTTP/1.1")) {
    put_msg(45, true);
    note_reason("not an HTTP reply");
    return false;
  }
  uint32_t status = read_u32(block + 8);
  if (status == 0) {
    put_msg(46, true);
    note_reason("no status code");
    return false;
  }
  if (conn_proxy_refused(status, block)) {
    note_reason("refused by the proxy");
    return false;
  }
  if (status != 200 && status != 301 && status != 302) {
    // The code and the reason phrase, as the server gave them.
    const char* text = block + 8;
    while (*text == ' ' || *text == '\t') ++text;
    note_reason(text);
    return false;
  }
  bool redirect = status != 200;

  uint64_t announced = 0;
  char content_type[CONTENT_TYPE_MAX + 1] = {};
  bool located = false;
  while (read_header_line() != 0) {
    if (starts_with_nocase(block, "Content-Length:")) {
      announced = read_length(block + 15);
    } else if (starts_with_nocase(block, "Content-Type:")) {
      copy_trimmed(content_type, block + 13, CONTENT_TYPE_MAX);
    } else if (redirect && starts_with_nocase(block, "Location:")) {
      char location[LOCATION_MAX + 1];
      // An empty value names no place; the body of this reply is the document.
      if (copy_trimmed(location, block + 9, LOCATION_MAX) > 0) {
        std::strcpy(url, location);
        located = true;
      }
    }
  }
  if (net_failed()) {
    note_reason(net_failure_reason());
    return false;
  }
  unlocated = redirect && !located;
  doc_type = int16_t(type_of(content_type));
  if (announced > MAX_BODY) {
    // The entry's size field cannot hold it.
    put_text(TOO_LARGE_REPORT, true);
    note_reason(TOO_LARGE);
    return false;
  }
  length = uint32_t(announced);
  if (!size_accepted(length)) return false;
  if (!check_disk_space(current_data_dir, length)) {
    note_reason("disk full");
    return false;
  }
  return true;
}

bool http_save_body(const char* file_path, uint32_t& length) {
  uint32_t announced = length;
  bool progress = (settings.flags & OPT_PROGRESS) != 0;
  bool bar = progress && announced != 0;
  bool counter = progress && announced == 0;
  file out;
  if (!out.open(file_path, "wb")) {
    file_error(FE_CREATE, file_path);
    note_reason("file not created");
    return false;
  }
  // The body arrives in small blocks; the file takes it in large writes.
  static char file_buffer[1 << 16];
  std::setvbuf(out.handle(), file_buffer, _IOFBF, sizeof file_buffer);
  if (bar) progress_dots(announced, 0);
  body_room room(current_data_dir);
  bool size_asked = false;
  uint64_t received = 0;
  char text[MSG_BUFFER_SIZE];
  auto stop = [&](const char* why) {
    if (bar) progress_dots(0, 0);
    out.close();
    note_reason(why);
    return false;
  };
  for (;;) {
    // With a length announced, exactly that many bytes are the document.
    uint16_t want = BLOCK_SIZE;
    if (announced != 0) {
      if (received >= announced) break;
      if (announced - received < want) want = uint16_t(announced - received);
    }
    uint16_t n = conn_read(block, want);
    if (n == 0) break;
    if (announced == 0) {
      if (received + n > MAX_BODY) {
        if (counter) new_line();
        put_text(TOO_LARGE_REPORT, true);
        return stop(TOO_LARGE);
      }
      if (!room.allows(out, n)) return stop("disk full");
      if (!size_asked && above_size_limit(received + n)) {
        // Past the limit without having said so: asked now, once.
        size_asked = true;
        if (counter) new_line();
        if (!size_accepted(received + n)) return stop("size declined");
      }
    }
    if (out.write(block, n) != n) {
      file_error(FE_WRITE, file_path);
      return stop("file not written");
    }
    received += n;
    length = uint32_t(received);
    if (bar) {
      progress_dots(length, 1);
    } else if (counter) {
      put_char('\r');
      put_text(format_text(text, sizeof text, " %lu", {(unsigned long)length}), false);
    }
    if (progress) show_now();
  }
  length = uint32_t(received);
  bool written = out.flush();
  out.close();
  if (bar) progress_dots(0, 0);
  if (!written) {
    file_error(FE_WRITE, file_path);
    note_reason("file not written");
    return false;
  }
  if (net_cancelled()) return false;  // the run shows message 71
  put_char('\r');
  put_text(format_text(text, sizeof text, " %lu %s", {(unsigned long)length, msg(54)}), true);
  // A body that ends before its announced length, or by a broken
  // connection rather than its orderly close, is not a document.
  if (announced != 0 && length < announced) {
    put_text(format_text(text,
                         sizeof text,
                         INCOMPLETE_REPORT,
                         {(unsigned long)length, (unsigned long)announced}),
             true);
    note_reason(net_failed() ? net_failure_reason() : "transfer incomplete");
    return false;
  }
  if (net_failed()) {
    put_text(format_text(text, sizeof text, BROKEN_REPORT, {(unsigned long)length}), true);
    note_reason(net_failure_reason());
    return false;
  }
  if (length == 0) note_reason(unlocated ? "no Location" : "empty body");
  return length != 0;
}

}  // namespace velk
