// Child programs: command lines from the site's templates, started without a shell.
#include "shell/external.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/services.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/text_util.h"

namespace velk {

namespace {

inline constexpr int MAX_WORDS = 9;  // the program and eight arguments

// Appends n bytes of source to out at *len, whole characters only.
bool append_bytes(char* out, int& len, const char* source, int n) {
  for (int i = 0; i < n;) {
    int width = (i + 1 < n && is_pair((unsigned char)source[i], (unsigned char)source[i + 1])) ? 2
                                                                                               : 1;
    if (len + width > COMMAND_LINE_SIZE - 1) {
      out[len] = '\0';
      return false;
    }
    std::memcpy(out + len, source + i, width);
    len += width;
    i += width;
  }
  out[len] = '\0';
  return true;
}

// A template holding "%s": each "%s" becomes the path and "%%" a percent
// sign. The path is the only value a command can be given, so any other
// conversion (%d, %x, %n, %5s ...) stays in the line exactly as written;
// nothing is ever read from an argument that was not passed.
bool expand_template(char* out, const char* command_template, const char* path) {
  int len = 0;
  out[0] = '\0';
  for (const char* p = command_template; *p;) {
    if (p[0] == '%' && p[1] == 's') {
      if (!append_bytes(out, len, path, int(std::strlen(path)))) return false;
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      if (!append_bytes(out, len, "%", 1)) return false;
      p += 2;
    } else {
      // A lead byte without a valid second byte never hides a "%s" after it.
      int width = is_pair((unsigned char)p[0], (unsigned char)p[1]) ? 2 : 1;
      if (!append_bytes(out, len, p, width)) return false;
      p += width;
    }
  }
  return true;
}

void report_failed_start(const char* command_line) {
  new_line();
  put_msg_format(52, true, {command_line});
}

// Splits at blanks and tabs; false when there is no word or more than nine.
bool split_words(const char* line, std::vector<std::string>& words) {
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    if (int(words.size()) == MAX_WORDS) return false;
    words.emplace_back(start, p);
  }
  return !words.empty();
}

// Builds from a template; an empty one, or a line too long to run, is
// reported as a failed start and nothing runs.
bool prepare(char* command, const char* command_template, const char* path) {
  if (!command_template[0]) {
    build_command(command, "", path);
    report_failed_start(command);
    return false;
  }
  if (!build_command(command, command_template, path)) {
    report_failed_start(command);
    return false;
  }
  return true;
}

// The file is read-only while the child runs and a normal file afterwards,
// whatever it was before; failures of either change are ignored.
bool run_protected(const char* command, const char* path) {
  sys().disk->set_readonly(path);
  int status = run_command(command);
  sys().disk->set_normal(path);
  return status != -1;
}

}  // namespace

bool build_command(char* out, const char* command_template, const char* path) {
  if (find_text(command_template, "%s", false) >= 0)
    return expand_template(out, command_template, path);
  int len = 0;
  out[0] = '\0';
  return append_bytes(out, len, command_template, int(std::strlen(command_template))) &&
         append_bytes(out, len, " ", 1) && append_bytes(out, len, path, int(std::strlen(path)));
}

int run_command(const char* command_line) {
  char line[COMMAND_LINE_SIZE];
  copy_text(line, command_line, COMMAND_LINE_SIZE);
  std::vector<std::string> words;
  // A line that had to be cut would run something other than what was asked.
  if (std::strlen(command_line) >= size_t(COMMAND_LINE_SIZE) || !split_words(line, words)) {
    report_failed_start(line);
    return -1;
  }
  // The helper scripts that come with the program are taken from beside it
  // before PATH, so the shipped config.rc works however velk was started.
  if (words[0].compare(0, 5, "velk-") == 0) {
    std::string helper = find_beside_program(words[0]);
    if (!helper.empty()) words[0] = helper;
  }
  sys().console->flush();
  sys().console->suspend();
  int status = sys().process->run(words);
  sys().console->resume();
  if (status == -1) {
    report_failed_start(line);
    return -1;
  }
  return status;
}

bool view_file(const char* path) {
  char command[COMMAND_LINE_SIZE];
  if (!prepare(command, settings.viewer_cmd, path)) return false;
  if (voice_mode) put_msg(104, true);
  return run_protected(command, path);
}

bool view_image(const char* path, const char* command_template, const char* type_name) {
  if (!command_template[0]) {
    put_msg_format(86, true, {type_name});
    return false;
  }
  char command[COMMAND_LINE_SIZE];
  if (!prepare(command, command_template, path)) return false;
  if (voice_mode) put_msg(105, true);
  return run_protected(command, path);
}

bool edit_file(const char* path) {
  char command[COMMAND_LINE_SIZE];
  if (!prepare(command, settings.editor_cmd, path)) return false;
  if (voice_mode) put_msg(103, true);
  return run_command(command) != -1;
}

void print_file(const char* path) {
  char command[COMMAND_LINE_SIZE];
  if (prepare(command, settings.print_cmd, path)) run_command(command);
}

}  // namespace velk
