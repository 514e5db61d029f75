// Child programs: the template rule, splitting, failed starts, the attribute
// while a viewer runs, and real child programs written by the tests.
#include "shell/external.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/fakes.h"
#include "shell/config.h"

namespace velk {
namespace {

// Masks off the file type so that the result compares directly with an octal mode; -1 means that
// stat failed.
int mode_bits(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

// Tests use a fake process service that records the words and returns proc.status, unless they
// switch to real programs. Only messages 52 and 86 get texts here; the others used show as their
// number, such as <104>.
class external_test : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(52, "Cannot run [%s]");
    set_message(86, "No %s viewer");
    doc = home("netdata/0001.txt");
    write_file(doc, "text\r\n");
  }

  // A shell script of the test's own; $OUT is where it reports.
  std::string script(const std::string& name, const std::string& body) {
    std::string path = root / name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Replaces only the process service; the console stays the fake one, so its text and its suspend
  // and resume counts can still be checked.
  void use_real_programs() { sys().process = &posix_process_instance(); }

  std::string doc;
};

// Any "%s" in the template, even the tail of "%%s", selects expansion. "v %%s" therefore becomes
// "v %s" and the path appears nowhere. Without "%s" nothing is converted, which is why "v 100%%"
// keeps both percent signs. The byte 0x73 is the letter s, but after 0x82 it is the second half of
// a character.
TEST_F(external_test, template_rule) {
  struct {
    const char* command_template;
    const char* expected;
  } cases[] = {
      {"view", "view /d/a.txt"},
      {"view -r", "view -r /d/a.txt"},
      {"view -x %s -y", "view -x /d/a.txt -y"},
      {"%s", "/d/a.txt"},
      {"pr -p 100%% %s", "pr -p 100% /d/a.txt"},
      {"cp %s %s.bak", "cp /d/a.txt /d/a.txt.bak"},
      // Other conversions are never formatted: they stay as written.
      {"v %d %x %n %s", "v %d %x %n /d/a.txt"},
      {"v %s %ld %-9.3s end%", "v /d/a.txt %ld %-9.3s end%"},
      {"v %%s", "v %s"},
      // No "%s" at all: the template is taken literally, the path appended.
      {"v %5s %d", "v %5s %d /d/a.txt"},
      {"v 100%%", "v 100%% /d/a.txt"},
      {"", " /d/a.txt"},
      // A lead byte takes only a valid second byte: the "%s" after it counts.
      {"v \x82%s", "v \x82/d/a.txt"},
      {"v \x82\x73", "v \x82\x73 /d/a.txt"},
  };
  for (const auto& c : cases) {
    char out[COMMAND_LINE_SIZE];
    EXPECT_TRUE(build_command(out, c.command_template, "/d/a.txt")) << c.command_template;
    EXPECT_STREQ(c.expected, out) << c.command_template;
  }
}

TEST_F(external_test, too_long_a_command_is_cut_whole_characters_and_refused) {
  // "view " and the first 123 bytes of the path make 128. The two-byte character would need 130,
  // but only 129 fit before the NUL, so it is left out whole and the result ends one byte short of
  // the limit.
  std::string path = "/d/" + std::string(120, 'x') + "\x93\xfa.txt";  // the cut falls in the kanji
  char out[COMMAND_LINE_SIZE];
  // The filler makes a missing NUL visible in the comparison below.
  std::memset(out, 'Q', sizeof out);
  EXPECT_FALSE(build_command(out, "view", path.c_str()));
  EXPECT_EQ(std::string("view ") + path.substr(0, 123), out);
  // Here the pair still fits, 2 + 123 + 2 = 127, and the path is cut two bytes later at 129.
  // Expansion stops there, before the percent signs are reached.
  EXPECT_FALSE(build_command(out, ("v %s " + std::string(200, '%') + "%s").c_str(), path.c_str()));
  EXPECT_LT(std::strlen(out), size_t(COMMAND_LINE_SIZE));
}

// Quotes, "$" and ";" are ordinary characters to the splitter, so 'b c' becomes two words and
// $HOME;rm stays one. The child's status 3 comes back unchanged.
TEST_F(external_test, words_split_at_blanks_and_tabs_without_a_shell) {
  proc.status = 3;
  EXPECT_EQ(3, run_command("  prog\ta  'b c' $HOME;rm \t"));
  ASSERT_EQ(1u, proc.commands.size());
  EXPECT_EQ((std::vector<std::string>{"prog", "a", "'b", "c'", "$HOME;rm"}), proc.commands[0]);
  EXPECT_EQ(1, con.suspended);
  EXPECT_EQ(1, con.resumed);
  EXPECT_EQ("", con.text());
}

// The limit of nine includes the program. A tenth word refuses the entire line; running it with
// the first nine would be a different command.
TEST_F(external_test, nine_words_run_more_start_nothing) {
  EXPECT_EQ(0, run_command("p 1 2 3 4 5 6 7 8"));
  EXPECT_EQ(9u, proc.commands.at(0).size());
  EXPECT_EQ(-1, run_command("p 1 2 3 4 5 6 7 8 9"));
  EXPECT_EQ(1u, proc.commands.size());
  EXPECT_EQ("\nCannot run [p 1 2 3 4 5 6 7 8 9]\n", con.text());
}

TEST_F(external_test, failed_starts_report_message_52) {
  // run_command keeps 129 of these 142 characters. The message puts 12 characters in front and is
  // itself cut to 129, so 117 characters of the line are shown and the closing bracket is lost.
  std::string long_line = "p " + std::string(140, 'a');
  struct {
    std::string line;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"   \t ", "   \t "},
      {long_line, long_line.substr(0, 129)},
  };
  for (const auto& c : cases) {
    con.clear();
    EXPECT_EQ(-1, run_command(c.line.c_str())) << c.line;
    // The message itself is cut to the 129 characters of its buffer.
    std::string expected = "Cannot run [" + c.shown + "]";
    EXPECT_EQ("\n" + expected.substr(0, 129) + "\n", con.text()) << c.line;
  }
  EXPECT_TRUE(proc.commands.empty());
  // These lines are refused before the console is suspended, so no resume is due either.
  EXPECT_EQ(0, con.suspended);
}

// With an empty template, build_command yields a blank and the path, and splitting that would make
// the document itself the program. prepare stops before this and only shows the line, hence the
// blank after the bracket.
TEST_F(external_test, empty_viewer_or_editor_runs_nothing_not_even_the_file) {
  EXPECT_FALSE(view_file(doc.c_str()));
  EXPECT_FALSE(edit_file(doc.c_str()));
  EXPECT_TRUE(proc.commands.empty());
  EXPECT_EQ("\nCannot run [ " + doc + "]\n\nCannot run [ " + doc + "]\n", con.text());
  EXPECT_EQ(0644, mode_bits(doc));
}

TEST_F(external_test, image_viewer_runs_its_template_or_names_the_missing_type) {
  EXPECT_TRUE(view_image(doc.c_str(), "gv", "gif"));
  EXPECT_EQ((std::vector<std::string>{"gv", doc}), proc.commands.at(0));
  EXPECT_FALSE(view_image(doc.c_str(), "", "jpeg"));
  EXPECT_EQ("No jpeg viewer\n", con.text());
  EXPECT_EQ(1u, proc.commands.size());
}

TEST_F(external_test, voice_mode_announces_each_child) {
  voice_mode = true;
  std::strcpy(settings.viewer_cmd, "v");
  std::strcpy(settings.editor_cmd, "e");
  std::strcpy(settings.jpeg_viewer_cmd, "j %s");
  EXPECT_TRUE(view_file(doc.c_str()));
  EXPECT_TRUE(edit_file(doc.c_str()));
  EXPECT_TRUE(view_image(doc.c_str(), settings.jpeg_viewer_cmd, "jpeg"));
  EXPECT_EQ("<104>\n<103>\n<105>\n", con.text());
  EXPECT_EQ(3u, proc.commands.size());
}

// run_protected has already made the file read-only when the start fails, so it must set it back
// to normal on this path too.
TEST_F(external_test, start_failure_of_the_service_reports_and_fails) {
  proc.status = -1;
  std::strcpy(settings.viewer_cmd, "nowhere -q");
  EXPECT_FALSE(view_file(doc.c_str()));
  EXPECT_EQ("\nCannot run [nowhere -q " + doc + "]\n", con.text());
  EXPECT_EQ(0644, mode_bits(doc));
}

TEST_F(external_test, real_viewer_sees_the_file_read_only_and_it_is_normal_after) {
  use_real_programs();
  std::string out = root / "seen";
  // The viewer gets the report file as $1 and the document as $2. Its first write truncates the
  // report, so the second run is compared alone. The paths must hold no blanks, and the whole
  // command must fit in 129 characters.
  std::string viewer = script("viewer.sh", "stat -c %a \"$2\" > \"$1\"; cat \"$2\" >> \"$1\"");
  std::strcpy(settings.viewer_cmd, (viewer + " " + out + " %s").c_str());
  ::chmod(doc.c_str(), 0444);  // read-only before: normal after all the same
  EXPECT_TRUE(view_file(doc.c_str()));
  EXPECT_EQ("444\ntext\r\n", read_file(out));
  EXPECT_EQ(0644, mode_bits(doc));
  ::chmod(doc.c_str(), 0664);
  EXPECT_TRUE(view_file(doc.c_str()));
  EXPECT_EQ("444\ntext\r\n", read_file(out));
  // The mode was 0664 before this run and is 0644 after it: the earlier mode is not restored.
  EXPECT_EQ(0644, mode_bits(doc));
  EXPECT_EQ(2, con.suspended);
  EXPECT_EQ(2, con.resumed);
  EXPECT_EQ("", con.text());
}

TEST_F(external_test, real_program_name_alone_gets_the_path_as_its_one_argument) {
  use_real_programs();
  std::string out = root / "args";
  std::string viewer = script("args.sh", "echo \"$#:$1\" > " + out);
  std::strcpy(settings.viewer_cmd, viewer.c_str());
  EXPECT_TRUE(view_file(doc.c_str()));
  EXPECT_EQ("1:" + doc + "\n", read_file(out));
}

// Editing goes through run_command without run_protected, so the child can write to the file and
// mode 0600 survives.
TEST_F(external_test, real_editor_keeps_attributes_and_changes_the_file) {
  use_real_programs();
  std::string editor = script("editor.sh", "echo added >> \"$1\"");
  std::strcpy(settings.editor_cmd, editor.c_str());
  ::chmod(doc.c_str(), 0600);
  EXPECT_TRUE(edit_file(doc.c_str()));
  EXPECT_EQ("text\r\nadded\n", read_file(doc));
  EXPECT_EQ(0600, mode_bits(doc));
}

// A child that ran and failed returns its own status, here 4, without a report; -1 is kept for a
// program that did not start. The name with the velk- prefix is looked for beside the program
// first and stays as written when nothing is found there.
TEST_F(external_test, real_child_failures) {
  use_real_programs();
  std::string failing = script("fail.sh", "exit 4");
  std::string not_executable = root / "plain.sh";
  write_file(not_executable, "#!/bin/sh\n");
  struct {
    std::string command;
    int status;
  } cases[] = {
      {failing, 4},
      {failing + " a b", 4},
      {"velk-no-such-program-here", -1},
      {not_executable, -1},
      {root.path(), -1},  // a directory
  };
  for (const auto& c : cases) {
    con.clear();
    EXPECT_EQ(c.status, run_command(c.command.c_str())) << c.command;
    std::string report = c.status == -1 ? "\nCannot run [" + c.command + "]\n" : "";
    EXPECT_EQ(report, con.text()) << c.command;
  }
  // A viewer that exits non-zero still counts as shown.
  std::strcpy(settings.viewer_cmd, failing.c_str());
  con.clear();
  EXPECT_TRUE(view_file(doc.c_str()));
  EXPECT_EQ("", con.text());
  EXPECT_EQ(0644, mode_bits(doc));
}

}  // namespace
}  // namespace velk
