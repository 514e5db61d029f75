// velk-dump: a stored document (JIS, Shift_JIS, EUC-JP or UTF-8; HTML or plain
// text) converted as the reader would hand it to the viewer, written to
// standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <climits>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/document_copy.h"
#include "convert/html_to_text.h"
#include "platform/console.h"
#include "platform/services.h"
#include "platform/utf8_transcode.h"
#include "shell/cache_file.h"
#include "shell/config.h"
#include "shell/config_rc.h"
#include "shell/console.h"
#include "shell/environment.h"
#include "shell/file_util.h"
#include "shell/messages.h"
#include "shell/string_rc.h"
#include "shell/text_util.h"

namespace velk {
namespace {

const char USAGE[] =
    "usage: velk-dump [-r] [-t | -H] FILE\n"
    "Converts FILE (JIS, Shift_JIS, EUC-JP or UTF-8) to Shift_JIS with CR LF line ends\n"
    "and, when it is HTML, to 79-column text, and writes it to standard output.\n"
    "  -r  raw Shift_JIS, also on a UTF-8 terminal\n"
    "  -t  treat FILE as plain text\n"
    "  -H  treat FILE as HTML\n"
    "With DORV set, the settings of DORV/rc/config.rc apply; otherwise the defaults.\n";

// Standard output as a path, for the operations that append to a file.
const char STDOUT_PATH[] = "/dev/stdout";

// Bullets for list depths 0 to 3 and the single bullet, when no message
// file is at hand (the shipped string.rc has the same).
const char* const FALLBACK_BULLETS[] = {"*", "+", "o", "-", "*"};

// Shift_JIS to UTF-8 for a terminal, carrying a split character across writes.
class terminal_stage {
 public:
  void write(std::FILE* f, const char* p, size_t n) {
    std::string out;
    out.reserve(n + n / 2);
    for (size_t i = 0; i < n; ++i) stage_.put(static_cast<unsigned char>(p[i]), out);
    std::fwrite(out.data(), 1, out.size(), f);
  }
  void finish(std::FILE* f) {
    std::string out;
    stage_.finish(out);
    std::fwrite(out.data(), 1, out.size(), f);
  }

 private:
  sjis_to_utf8 stage_;
};

bool utf8_terminal(int fd) {
  if (!isatty(fd)) return false;
  const char* set = nl_langinfo(CODESET);
  return set && (equal_nocase(set, "UTF-8") || equal_nocase(set, "utf8"));
}

// Reports (file errors, free space) go to standard error, so that standard
// output carries the document alone.
class report_console : public console {
 public:
  explicit report_console(bool utf8) : utf8_(utf8) {}
  void write_dos(unsigned char c) override { put(c); }
  void write_screen(unsigned char c) override { put(c); }
  void flush() override { std::fflush(stderr); }
  bool key_waiting() override { return false; }
  int read_key() override { return 27; }
  void suspend() override {}
  void resume() override {}

 private:
  void put(unsigned char c) {
    char b = char(c);
    if (utf8_) {
      stage_.write(stderr, &b, 1);
    } else {
      std::fputc(c, stderr);
    }
  }
  bool utf8_;
  terminal_stage stage_;
};

char scratch[1][PATH_SIZE];
int scratch_count = 0;

void remove_scratch() {
  for (int i = 0; i < scratch_count; ++i) unlink(scratch[i]);
}

extern "C" void on_signal(int sig) {
  remove_scratch();
  _exit(128 + sig);
}

// A fresh empty file in the temporary directory, made safely.
bool make_scratch(char* path) {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  std::snprintf(path, PATH_SIZE, "%s/velk-dump.XXXXXX", dir);
  int fd = mkstemp(path);
  if (fd < 0) {
    file_error(FE_CREATE, path);
    return false;
  }
  close(fd);
  ++scratch_count;
  return true;
}

void install_fallback_bullets() {
  std::memset(message_area, 0, sizeof message_area);
  std::memset(message_table, 0, sizeof message_table);
  int pos = 1;  // offset 0 stays the empty text
  for (int i = 0; i < 5; ++i) {
    message_table[179 + i] = uint16_t(pos);
    std::strcpy(message_area + pos, FALLBACK_BULLETS[i]);
    pos += int(std::strlen(FALLBACK_BULLETS[i])) + 1;
  }
}

// The settings and messages of the home directory, read as start-up reads
// them but without its reports and without rewriting the cache.
bool load_home_settings() {
  if (!read_environment()) return false;
  load_cache();
  if (settings.version != SETTINGS_VERSION) {
    return load_messages() && parse_config();
  }
  if (is_newer("string.rc", "dorv.ini") && !load_messages()) return false;
  if (is_newer("config.rc", "dorv.ini") && !parse_config()) return false;
  return true;
}

// A file or a device such as /dev/null can be appended to by name (and its
// free space asked); a pipe cannot.
bool appendable_stdout() {
  struct stat st;
  if (fstat(1, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
}

// The directory of this program, from argv[0] or along PATH; empty if unknown.
std::string program_dir(const char* argv0) {
  std::string found;
  if (std::strchr(argv0, '/')) {
    found = argv0;
  } else if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string candidate = all.substr(start, end - start);
      if (candidate.empty()) candidate = ".";
      candidate += "/";
      candidate += argv0;
      if (access(candidate.c_str(), X_OK) == 0) {
        found = candidate;
        break;
      }
      start = end + 1;
    }
  }
  char resolved[PATH_MAX];
  if (found.empty() || !realpath(found.c_str(), resolved)) return "";
  std::string dir = resolved;
  return dir.substr(0, dir.rfind('/') + 1);
}

// Without a home directory the messages come from the string.rc shipped
// with the program (beside it in the build tree, or in share/velk/en when
// installed); without one, the bullets are built in.
void load_default_messages(const char* argv0) {
  std::string dir = program_dir(argv0);
  for (const char* sub : {"", "../share/velk/en/"}) {
    std::string home = dir + sub;
    if (dir.empty() || home.size() >= DIR_TEXT_SIZE - 1) continue;
    if (access((home + "rc/string.rc").c_str(), R_OK) != 0) continue;
    copy_text(home_dir, home.c_str(), DIR_TEXT_SIZE);
    if (load_messages()) return;
  }
  home_dir[0] = '\0';
  install_fallback_bullets();
}

bool looks_like_html(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot &&
      (equal_nocase(dot, ".htm") || equal_nocase(dot, ".html") || equal_nocase(dot, ".shtml"))) {
    return true;
  }
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char head[4097];
  size_t n = std::fread(head, 1, sizeof head - 1, f);
  std::fclose(f);
  head[n] = '\0';
  for (size_t i = 0; i < n; ++i)
    if (head[i] == '\0') head[i] = ' ';
  const char* marks[] = {"<html", "<!doctype html", "<head", "<body", "<title"};
  for (const char* m : marks)
    if (find_text(head, m, true) >= 0) return true;
  return false;
}

bool send(const char* path, bool transcode) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    file_error(FE_OPEN, path);
    return false;
  }
  terminal_stage stage;
  static char buffer[1 << 16];
  ssize_t n;
  bool ok = true;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    if (transcode) {
      stage.write(stdout, buffer, size_t(n));
    } else if (std::fwrite(buffer, 1, size_t(n), stdout) != size_t(n)) {
      ok = false;
      break;
    }
    if (std::ferror(stdout)) {
      ok = false;
      break;
    }
  }
  close(fd);
  if (transcode) stage.finish(stdout);
  if (std::fflush(stdout) != 0) ok = false;
  return ok && n >= 0;
}

int run(int argc, char** argv) {
  bool raw = false;
  int kind = 0;  // 0 by name and content, 1 text, 2 HTML
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-r") == 0) {
      raw = true;
    } else if (std::strcmp(a, "-t") == 0) {
      kind = 1;
    } else if (std::strcmp(a, "-H") == 0) {
      kind = 2;
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (a[0] == '-' && a[1] != '\0' && std::strcmp(a, "--") != 0) {
      std::fprintf(stderr, "velk-dump: unknown option %s\n%s", a, USAGE);
      return 2;
    } else {
      if (std::strcmp(a, "--") == 0) {
        if (++i >= argc) break;
        a = argv[i];
      }
      if (path) {
        std::fprintf(stderr, "velk-dump: one file only\n%s", USAGE);
        return 2;
      }
      path = a;
    }
  }
  if (!path) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  if (std::strlen(path) >= PATH_SIZE) {
    std::fprintf(stderr, "velk-dump: path longer than %d bytes: %s\n", PATH_SIZE - 1, path);
    return 1;
  }

  // Only a terminal's character set needs the locale: the other
  // categories' files are not read.
  if (isatty(1) || isatty(2)) std::setlocale(LC_CTYPE, "");
  static report_console reports(utf8_terminal(2));
  sys().console = &reports;
  select_output(MACHINE_DOS);

  const char* dorv = std::getenv("DORV");
  if (dorv && *dorv) {
    if (!load_home_settings()) {
      std::fprintf(stderr, "velk-dump: cannot read the settings of DORV=%s\n", dorv);
      return 1;
    }
  } else {
    default_settings(settings);
    load_default_messages(argv[0]);
  }

  bool html = kind == 2 || (kind == 0 && looks_like_html(path));
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGHUP, on_signal);

  // Raw output goes straight to standard output; only the terminal stage
  // needs the finished result in a file first.
  bool transcode = !raw && utf8_terminal(1);
  const char* direct = !transcode && appendable_stdout() ? STDOUT_PATH : nullptr;
  std::fflush(stdout);
  bool ok = true;
  const char* result = nullptr;
  // HTML is converted as its Shift_JIS copy comes, with no copy on disk.
  if (direct) {
    ok = html ? document_to_text(path, direct) == 1 : document_copy(path, direct);
  } else {
    char* copy = scratch[0];
    if (!make_scratch(copy)) return 1;
    ok = html ? document_to_text(path, copy) == 1 : document_copy(path, copy);
    result = copy;
  }
  if (ok && result) ok = send(result, transcode);
  remove_scratch();
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace velk

int main(int argc, char** argv) { return velk::run(argc, argv); }
