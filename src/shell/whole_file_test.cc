// Whole-file rewrites: the old file stays until the new one is complete.
#include "shell/whole_file.h"

#include <sys/stat.h>

#include "testing/fakes.h"

namespace velk {
namespace {

class WholeFileTest : public velk_test {};

TEST_F(WholeFileTest, CommitReplacesAndLeavesNoTemporaryFile) {
  write_file(home("rc/x.db"), "old");
  ASSERT_TRUE(rewrite_whole_file(home("rc/x.db").c_str(), "new bytes", 9));
  EXPECT_EQ(read_file(home("rc/x.db")), "new bytes");
  EXPECT_FALSE(path_exists(home("rc/temp.000")));
  EXPECT_EQ(con.text(), "");
}

TEST_F(WholeFileTest, AnAbandonedRewriteKeepsTheOldFile) {
  write_file(home("rc/x.db"), "old");
  {
    whole_file_writer w;
    ASSERT_TRUE(w.begin(home("rc/x.db").c_str()));
    EXPECT_EQ(std::string(w.temp_path()), home("rc/temp.000"));
    w.out().write_text("half");
  }
  EXPECT_EQ(read_file(home("rc/x.db")), "old");
  EXPECT_FALSE(path_exists(home("rc/temp.000")));
}

TEST_F(WholeFileTest, FailuresAreReportedAndChangeNothing) {
  // The target is a directory: the rename over it fails.
  ::mkdir(home("rc/x.db").c_str(), 0755);
  EXPECT_FALSE(rewrite_whole_file(home("rc/x.db").c_str(), "new", 3));
  EXPECT_EQ(con.text(), "\nFile Error: Can't create < " + home("rc/x.db") + " >\n\n");
  EXPECT_FALSE(path_exists(home("rc/temp.000")));
  // No directory to hold the temporary file.
  con.clear();
  EXPECT_FALSE(rewrite_whole_file(home("none/x.db").c_str(), "new", 3));
  EXPECT_EQ(con.text(), "\nFile Error: Can't create < " + home("none/x.db") + " >\n\n");
}

TEST_F(WholeFileTest, TextModeWritesDosLineEnds) {
  whole_file_writer w;
  ASSERT_TRUE(w.begin(home("list").c_str(), "wt"));
  w.out().write_text("a\nb\n");
  ASSERT_TRUE(w.commit());
  EXPECT_EQ(read_file(home("list")), "a\r\nb\r\n");
}

}  // namespace
}  // namespace velk
