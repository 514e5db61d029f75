// Child programs: the site's viewer, editor, print command and image viewers.
#pragma once

namespace velk {

inline constexpr int COMMAND_LINE_SIZE = 130;

// The template rule: a template holding "%s" gets the path there (the one
// conversion it may hold; "%%" is a percent sign; any other conversion stays
// in the line as written); otherwise the command is the template, a blank and
// the path. out holds COMMAND_LINE_SIZE bytes. False when the command does not
// fit: out then holds it cut, for the report, and must not be run.
bool build_command(char* out, const char* command_template, const char* path);
// Runs a command line of at most 9 words without a shell and waits. Returns
// the exit status, or -1 after message 52 when nothing started (no word,
// more than 9 words, or more than 129 characters count as a failed start).
int run_command(const char* command_line);
bool view_file(const char* path);
// The image viewer's template over path; an empty one shows message 86
// with type_name ("gif", "jpeg").
bool view_image(const char* path, const char* command_template, const char* type_name);
bool edit_file(const char* path);
// The print command over path by the template rule; an empty print_cmd
// starts nothing (message 52), so the file itself is never run.
void print_file(const char* path);

}  // namespace velk
