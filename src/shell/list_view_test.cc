// Tests of the shared list view over items kept in memory: the two page
// alignments, the voice-mode Enter rules, the view's own commands and an
// item that cannot be read.
#include "shell/list_view.h"

#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/keys.h"
#include "testing/fakes.h"
// After fakes.h: config.h's temp_dir hides the class of the same name.
#include "shell/config.h"

namespace velk {
namespace {

// Items "item1" ... "itemN" shown as "<number>|<text>"; items from
// unreadable on cannot be read.
class memory_items : public list_view {
 public:
  explicit memory_items(int n, int unreadable = -1) : n_(n), unreadable_(unreadable) {}
  int count() const override { return n_; }
  bool load(int k) override {
    if (k == unreadable_) return false;
    text_ = "item" + std::to_string(k + 1);
    return true;
  }
  void show(int k, const char* marks) override {
    put_text((std::to_string(k + 1) + (marks[k] == MARK ? "|marked " : "|") + text_).c_str(), true);
  }
  const char* search_text() const override { return text_.c_str(); }
  bool command(int code, char* marks, int& count) override {
    commands.push_back(code);
    if (code != LIST_TAB) return false;
    return offer_matches(*this, marks, count, "7") == '\r';
  }
  std::vector<int> commands;

 private:
  int n_;
  int unreadable_;
  std::string text_;
};

class ListViewTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    set_message(30, "Page %d/%d");
    settings.screen_lines = 20;  // 16 a page
  }
  int run(list_view& items, const list_layout& layout, const std::string& keys, int page = 0) {
    marks.assign(size_t(items.count()), 0);
    con.clear();
    con.type(keys);
    last_page = page;
    return run_list_view(items, layout, marks.data(), last_page);
  }
  std::vector<std::vector<int>> pages_shown() { return list_pages_shown(con.text()); }
  static std::vector<int> range(int from, int to) { return number_range(from, to); }
  std::vector<char> marks;
  int last_page = 0;
};

constexpr list_layout FROM_START = {30, 77, "*\t\\", false, false, false};
constexpr list_layout FROM_END = {30, 77, "*\t\\", true, false, true};

TEST_F(ListViewTest, PagesFromTheStartOrAlignedToTheEnd) {
  memory_items items(45);
  EXPECT_EQ(run(items, FROM_START, " b>\x1b"), KEY_ESCAPE);
  EXPECT_EQ(
      pages_shown(),
      (std::vector<std::vector<int>>{range(1, 16), range(17, 32), range(1, 16), range(33, 45)}));
  EXPECT_EQ(last_page, 3);
  EXPECT_EQ(run(items, FROM_END, "b<\x1b"), KEY_ESCAPE);
  EXPECT_EQ(pages_shown(),
            (std::vector<std::vector<int>>{range(30, 45), range(14, 29), range(1, 13)}));
  EXPECT_EQ(last_page, 1);
  EXPECT_EQ(con.text().substr(con.text().size() - 2), "\n\n");  // its closing new line
  EXPECT_EQ(run(items, FROM_END, "\x1b", 2), KEY_ESCAPE);
  EXPECT_EQ(pages_shown(), (std::vector<std::vector<int>>{range(14, 29)}));
}

TEST_F(ListViewTest, VoiceEnterCountsOnceOrEveryTime) {
  voice_mode = true;
  memory_items items(3);
  list_layout recount = FROM_START;
  recount.recount = true;
  // '/' marks the item spoken and stays; Enter on it again ends the view.
  EXPECT_EQ(run(items, FROM_START, "/\r"), 1);
  EXPECT_EQ(run(items, recount, "/\r"), 2);
}

TEST_F(ListViewTest, OwnCommandsGoToTheItems) {
  memory_items items(20);
  EXPECT_EQ(run(items, FROM_START, "\t\r"), 1);  // the search offers item7; Enter takes it
  EXPECT_EQ(marked_numbers(marks), std::vector<int>{7});
  EXPECT_EQ(items.commands, std::vector<int>{LIST_TAB});
  EXPECT_NE(con.text().find("\n7|item7\n"), std::string::npos);
}

TEST_F(ListViewTest, AnItemThatCannotBeReadEndsTheView) {
  memory_items items(20, 5);
  EXPECT_EQ(run(items, FROM_START, ""), 0);
  EXPECT_EQ(pages_shown(), (std::vector<std::vector<int>>{range(1, 5)}));
  EXPECT_EQ(con.text().find("<77>"), std::string::npos);
}

}  // namespace
}  // namespace velk
