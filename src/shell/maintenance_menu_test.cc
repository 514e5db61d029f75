// Tests of the maintenance menu: the data directory choice, the local file
// conversion and the menu itself.
#include "shell/maintenance_menu.h"

#include <filesystem>

#include "index/index_test_support.h"
#include "shell/data_dirs.h"
#include "shell/keys.h"

namespace velk {
namespace {

class MaintenanceTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    sys().process = &viewer;
    std::strcpy(settings.viewer_cmd, "view");
    settings.flags &= uint16_t(~OPT_PROGRESS);
  }
  copying_process viewer;
};

TEST_F(MaintenanceTest, ChooseDataDirCyclesWithSpace) {
  std::string second = add_data_dir("second");
  con.type(" \r");
  EXPECT_STREQ(choose_data_dir(), second.c_str());
  std::string first = data_dirs[0];

  con.clear();
  con.type(" \x1b");
  EXPECT_EQ(choose_data_dir(), current_data_dir);
  std::string erase_second;
  for (size_t i = 0; i < second.size(); ++i) erase_second += "\b \b";
  std::string erase_first;
  for (size_t i = 0; i < first.size(); ++i) erase_first += "\b \b";
  EXPECT_EQ(con.text(), first + erase_first + second + erase_second + first + "\n");

  con.clear();
  con.type("  \r");  // past the last, back to the first
  EXPECT_EQ(choose_data_dir(), data_dirs[0]);
}

TEST_F(MaintenanceTest, TheMenuChoosesTheDataDirectory) {
  std::string second = add_data_dir("second");
  set_message(75, "dir: ");
  con.type("n \r\x1b");
  maintenance_menu();
  EXPECT_STREQ(current_data_dir, second.c_str());
}

TEST_F(MaintenanceTest, LocalFileIsConvertedShownAndCleanedUp) {
  std::strcpy(settings.local_dir, home().c_str());
  write_file(home("page.html"), "<html><body><p>Local text</p></body></html>\n");
  con.type("page.html\r\r\x1b");
  convert_local_file();
  ASSERT_EQ(viewer.seen.size(), 1u);
  EXPECT_NE(viewer.seen[0].find("Local text"), std::string::npos);
  EXPECT_EQ(viewer.seen[0].find("<p>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(home("tmp")));
}

TEST_F(MaintenanceTest, LocalFileSavedUnderAName) {
  std::strcpy(settings.local_dir, home().c_str());
  write_file(home("page.html"), "<html><body>Saved text</body></html>\n");
  con.type("page.html\rsout.txt\r\x1b");
  convert_local_file();
  EXPECT_NE(read_file(home("out.txt")).find("Saved text"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(home("tmp")));
}

TEST_F(MaintenanceTest, LocalDirectoryAloneIsNoFile) {
  std::strcpy(settings.local_dir, home().c_str());
  con.type("\r");
  convert_local_file();
  EXPECT_NE(con.text().find("File Error: Can't open < " + home() + " >"), std::string::npos);
  EXPECT_TRUE(viewer.seen.empty());
  EXPECT_TRUE(std::filesystem::is_empty(home("tmp")));
}

TEST_F(MaintenanceTest, VoiceModeMenuIsTerse) {
  voice_mode = true;
  con.type("?\x1b");
  maintenance_menu();
  EXPECT_EQ(con.text().rfind("\n\n<15>\n?\n", 0), 0u);
  EXPECT_NE(con.text().find("<16>\n<17>\n"), std::string::npos);
  EXPECT_EQ(con.text().find("<18>"), std::string::npos);
}

class MaintenanceMenuTest : public velk_test {
 protected:
  index_entry dated(const std::string& title, uint16_t year, uint8_t month, uint8_t day,
                    uint8_t hour = 0, uint8_t minute = 0, uint8_t second = 0) {
    index_entry e = test_entry(title);
    e.date = {day, month, year, 0};
    e.time = {hour, minute, second, 0};
    return e;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    std::string bytes = read_file(data("index.tbl"));
    for (size_t at = 0; at + INDEX_ENTRY_SIZE <= bytes.size(); at += INDEX_ENTRY_SIZE)
      out.push_back(bytes.c_str() + at + 4);
    return out;
  }
};

TEST_F(MaintenanceMenuTest, SortsTheIndex) {
  write_index(data("index.tbl"), {dated("new", 1998, 1, 1), dated("old", 1997, 1, 1)});
  con.type("s\x1b");
  maintenance_menu();
  EXPECT_EQ((std::vector<std::string>{"old", "new"}), titles());
  EXPECT_NE(std::string::npos, con.screen.find("<79>\r\n"));
}

TEST_F(MaintenanceMenuTest, ShellRunsMessage154) {
  set_message(154, "sh -i");
  con.type("d\x1b");
  maintenance_menu();
  ASSERT_EQ(1u, proc.commands.size());
  EXPECT_EQ((std::vector<std::string>{"sh", "-i"}), proc.commands[0]);
  EXPECT_NE(std::string::npos, con.screen.find("\r\n<73>\r\n\r\n<74>\r\n"));
}

TEST_F(MaintenanceMenuTest, EmptyShellCommandStartsNothing) {
  set_message(154, "  ");
  set_message(52, "cannot start [%s]");
  con.type("d\x1b");
  maintenance_menu();
  EXPECT_TRUE(proc.commands.empty());
  EXPECT_NE(std::string::npos, con.screen.find("cannot start ["));
}

TEST_F(MaintenanceMenuTest, EditingConfigWithoutSavingChangesNothing) {
  write_file(home("rc/config.rc"), "");
  write_file(home("rc/dorv.ini"), "old");
  std::strcpy(settings.editor_cmd, "true");
  settings.screen_lines = 33;
  con.type("c\x1b");
  maintenance_menu();
  EXPECT_EQ("old", read_file(home("rc/dorv.ini")));
  EXPECT_EQ(33, settings.screen_lines);
}

}  // namespace
}  // namespace velk
