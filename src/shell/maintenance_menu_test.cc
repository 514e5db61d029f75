#include "shell/maintenance_menu.h"

#include <gtest/gtest.h>

#include "index/index_test_support.h"
#include "shell/config.h"

namespace velk {
namespace {

class MaintenanceTest : public velk_test {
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

TEST_F(MaintenanceTest, SortIsOldestFirstAndStable) {
  write_index(data("index.tbl"), {dated("new-year", 1998, 1, 1), dated("tie-a", 1997, 6, 1, 9),
                                   dated("old", 1997, 12, 31, 23, 59, 59), dated("tie-b", 1997, 6, 1, 9),
                                   dated("earliest", 1997, 6, 1, 8, 59, 59)});
  write_file(data("index.tbl"), read_file(data("index.tbl")) + "xy");  // a partial tail
  ASSERT_TRUE(sort_index_by_date());
  EXPECT_EQ((std::vector<std::string>{"earliest", "tie-a", "tie-b", "old", "new-year"}), titles());
  EXPECT_EQ(5u * INDEX_ENTRY_SIZE, read_file(data("index.tbl")).size());
  EXPECT_NE(std::string::npos, con.screen.find("<79>\r\n"));
  EXPECT_FALSE(path_exists(data("temp.000")));
}

TEST_F(MaintenanceTest, SortOfEmptyAndMissingIndexes) {
  write_file(data("index.tbl"), "");
  ASSERT_TRUE(sort_index_by_date());
  EXPECT_EQ("", read_file(data("index.tbl")));
  EXPECT_NE(std::string::npos, con.screen.find("<79>"));
  remove(data("index.tbl").c_str());
  con.clear();
  EXPECT_FALSE(sort_index_by_date());
  EXPECT_EQ("\r\nFile Error: Can't open < " + data("index.tbl") + " >\r\n\r\n", con.screen);
}

TEST_F(MaintenanceTest, MenuInVoiceModeShowsOnlyItsTitle) {
  voice_mode = true;
  con.type("?\x1b");
  maintenance_menu();
  EXPECT_EQ("\r\n\r\n<15>\r\n?\r\n\r\n<16>\r\n<17>\r\n\r\n\r\n<15>\r\n\r\n\r\n", con.screen);
}

TEST_F(MaintenanceTest, DataDirectoryChoice) {
  std::string second = add_data_dir("archive");
  con.type("n \r\x1b");
  maintenance_menu();
  EXPECT_EQ(second, current_data_dir);
  con.clear();
  con.type("n \x1b\x1b");
  maintenance_menu();
  EXPECT_EQ(second, current_data_dir);  // Esc keeps the one in use
}

TEST_F(MaintenanceTest, ShellRunsMessage154) {
  set_message(154, "sh -i");
  con.type("d\x1b");
  maintenance_menu();
  ASSERT_EQ(1u, proc.commands.size());
  EXPECT_EQ((std::vector<std::string>{"sh", "-i"}), proc.commands[0]);
  EXPECT_NE(std::string::npos, con.screen.find("\r\n<73>\r\n\r\n<74>\r\n"));
}

TEST_F(MaintenanceTest, EmptyShellCommandStartsNothing) {
  set_message(154, "  ");
  set_message(52, "cannot start [%s]");
  con.type("d\x1b");
  maintenance_menu();
  EXPECT_TRUE(proc.commands.empty());
  EXPECT_NE(std::string::npos, con.screen.find("cannot start ["));
}

TEST_F(MaintenanceTest, EditingConfigWithoutSavingChangesNothing) {
  write_file(home("rc/config.rc"), "");
  write_file(home("rc/dorv.ini"), "old");
  std::strcpy(settings.editor_cmd, "true");
  settings.screen_lines = 33;
  con.type("c\x1b");
  maintenance_menu();
  EXPECT_EQ("old", read_file(home("rc/dorv.ini")));
  EXPECT_EQ(33, settings.screen_lines);
}

TEST_F(MaintenanceTest, LocalConversionOffersLocalDirAndCleansUp) {
  std::strcpy(settings.local_dir, home().c_str());
  write_file(home("page.htm"), "<html><body>Hello <b>there</b></body></html>\r\n");
  std::strcpy(settings.viewer_cmd, "view");
  copying_process viewer;
  sys().process = &viewer;
  con.type("h");
  con.type("page.htm\r");  // added to the offered directory
  con.type("\r");          // view
  con.type("\x1b\x1b");
  maintenance_menu();
  ASSERT_EQ(1u, viewer.seen.size());
  EXPECT_NE(std::string::npos, viewer.seen[0].find("Hello there"));
  EXPECT_NE(std::string::npos, con.screen.find("<65>" + home() + "page.htm\r\n"));
  EXPECT_FALSE(path_exists(home("tmp/plain.000")));
  EXPECT_FALSE(path_exists(home("tmp/temp.000")));
}

TEST_F(MaintenanceTest, LocalConversionSavesTheText) {
  write_file(home("page.htm"), "<html><body>Saved text</body></html>\r\n");
  con.type("h" + home("page.htm") + "\rs" + home("out.txt") + "\r\x1b\x1b");
  maintenance_menu();
  EXPECT_NE(std::string::npos, read_file(home("out.txt")).find("Saved text"));
}

}  // namespace
}  // namespace velk
