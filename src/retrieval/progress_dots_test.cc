// Tests of the progress bar.
#include "retrieval/progress_dots.h"

#include <string>

#include "testing/fakes.h"
#include "shell/config.h"
#include "shell/file_util.h"

namespace velk {
namespace {

class ProgressTest : public velk_test {};

TEST_F(ProgressTest, TwoThenEightDotsThenErased) {
  progress_dots(1000, 0);
  progress_dots(250, 1);
  EXPECT_EQ(con.screen, "..");
  progress_dots(1000, 1);
  EXPECT_EQ(con.screen, "..........");
  con.clear();
  progress_dots(0, 0);
  std::string erase;
  for (int i = 0; i < 10; ++i) erase += "\b \b";
  EXPECT_EQ(con.screen, erase);
}

TEST_F(ProgressTest, MoreThanTenWhenPastTheTotalAndNoWrapForLargeDocuments) {
  progress_dots(100, 0);
  progress_dots(150, 1);
  EXPECT_EQ(con.screen, std::string(15, '.'));
  progress_dots(0, 0);
  con.clear();
  progress_dots(1000000000u, 0);
  progress_dots(900000000u, 1);
  EXPECT_EQ(con.screen, std::string(9, '.'));
  progress_dots(0, 0);
}

TEST_F(ProgressTest, AdvancingWithoutATotalDrawsNothing) {
  progress_dots(0, 0);
  progress_dots(10, 1);
  EXPECT_EQ(con.screen, "");
}

}  // namespace
}  // namespace velk
