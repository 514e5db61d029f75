// The retrieve menu's states with scripted keys, over the scripted transport.
#include "retrieval/retrieve_menu.h"

#include <cstring>
#include <string>

#include "testing/fakes.h"
#include "testing/fake_net.h"
#include "shell/config.h"

namespace velk {
namespace {

// Drives retrieve_menu with scripted keys and compares the screen text, the list file and the
// network requests. SetUp resets the scripted network and installs short message texts, so whole
// screens can be matched exactly. A test puts its list file in place before calling run, because
// the menu counts the entries as soon as it is shown.
class retrieve_menu_test : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    fake_net_reset();
    for (auto [n, text] : {std::pair{7, "help: e b Esc"},
                           {8, "help: r e b d Esc"},
                           {18, "cmd:"},
                           {29, "empty"},
                           {30, "%d in list"},
                           {31, "delete?"},
                           {56, ";velk list"},
                           {32, "no bookmarks"}})
      set_message(n, text);
    list = home("retr_lst");
  }
  void TearDown() override {
    fake_net_reset();
    velk_test::TearDown();
  }

  bool run(const std::string& keys) {
    con.type(keys);
    return retrieve_menu();
  }

  static std::string ok_reply() {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello";
  }

  std::string list;
};

TEST_F(retrieve_menu_test, a_missing_list_is_created_and_removed_again_by_escape) {
  // Both keys are guarded by list_not_empty and the count is 0, so they are not even echoed and
  // only Esc acts.
  EXPECT_FALSE(run("rd\x1b"));  // r and d are not offered yet
  EXPECT_EQ("\nempty\n\nhelp: e b Esc\ncmd:\n\n", con.text());
  EXPECT_FALSE(path_exists(list));
  // The recorded removal shows that the file did exist for a while, which its absence at the end
  // alone would not.
  EXPECT_EQ(std::vector<std::string>{list}, dsk.removed);
  EXPECT_EQ(0, fake_net().inits);
}

TEST_F(retrieve_menu_test, the_fresh_list_holds_only_the_header) {
  std::strcpy(settings.editor_cmd, "ed");
  EXPECT_FALSE(run("e\x1b"));
  ASSERT_EQ(1u, proc.commands.size());
  EXPECT_EQ((std::vector<std::string>{"ed", list}), proc.commands[0]);
  EXPECT_FALSE(path_exists(list));
  // The screen appears twice because e returns MENU_STAY. The list still counts 0 entries after
  // the edit, so Esc removes it.
  EXPECT_EQ("\nempty\n\nhelp: e b Esc\ncmd:e\n\n\nempty\n\nhelp: e b Esc\ncmd:\n\n", con.text());
}

TEST_F(retrieve_menu_test, escape_keeps_a_list_with_addresses) {
  write_file(list, ";velk list\r\n\r\nhttp://h/a\r\nh/b");
  EXPECT_FALSE(run("\x1b"));
  EXPECT_EQ("\n2 in list\n\nhelp: r e b d Esc\ncmd:\n\n", con.text());
  // The last entry was written without a line end and has one now, although the Esc handler leaves
  // a list of 2 entries alone.
  EXPECT_EQ(";velk list\r\n\r\nhttp://h/a\r\nh/b\r\n", read_file(list));
}

TEST_F(retrieve_menu_test, r_that_stores_nothing_returns_to_the_menu) {
  write_file(list, "http://h/a\r\n");
  fake_net().replies.push_back({"HTTP/1.0 404 Not Found\r\n\r\n"});
  EXPECT_FALSE(run("r\x1b"));
  EXPECT_EQ(1u, fake_net().requests.size());
  std::string screen = con.text();
  EXPECT_NE(std::string::npos, screen.find("cmd:r\n\n\n"));
  // The search starts at the typed r, so it finds the second display of the menu and not the
  // first.
  EXPECT_NE(std::string::npos, screen.find("\n1 in list\n", screen.find("cmd:r"))) << screen;
  EXPECT_EQ("http://h/a\r\n", read_file(list));
  // A result of 0 returns before list_after_run, so the list stays whatever OPT_DELETE_LIST says.
  EXPECT_TRUE(dsk.removed.empty());
}

TEST_F(retrieve_menu_test, r_that_stores_a_document_leaves_the_menu) {
  struct {
    bool delete_list;
    bool list_kept;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    // Both rounds use the same directories. The first deletes the list, and its index would carry
    // over into the size check below, so everything is set up afresh.
    write_file(list, ";velk list\r\n\r\nhttp://h/a\r\n");
    ::remove(data("index.tbl").c_str());
    fake_net_reset();
    fake_net().replies.push_back({ok_reply()});
    // Only this one bit changes between the rounds; the other options stay as they were.
    settings.flags = uint16_t(c.delete_list ? settings.flags | OPT_DELETE_LIST
                                            : settings.flags & ~OPT_DELETE_LIST);
    con.clear();
    EXPECT_TRUE(run("r"));
    EXPECT_EQ(0, con.exhausted);  // left without waiting for another key
    ASSERT_EQ(1u, fake_net().requests.size());
    // Position 0 means that the request begins with this line, not merely that it contains it.
    EXPECT_EQ(0u, fake_net().requests[0].find("GET /a HTTP/1.0\r\n"));
    EXPECT_EQ(242u, read_file(data("index.tbl")).size());
    EXPECT_EQ(c.list_kept, path_exists(list));
    if (c.list_kept) {
      EXPECT_EQ(";velk list\r\n\r\nhttp://h/a\r\n", read_file(list));
    }
  }
}

TEST_F(retrieve_menu_test, d_asks_first) {
  write_file(list, "http://h/a\r\n");
  // After n the menu is shown again and needs Esc to end; after y below it ends by itself.
  EXPECT_FALSE(run("dn\x1b"));
  EXPECT_TRUE(path_exists(list));
  EXPECT_NE(std::string::npos, con.text().find("cmd:d\n\ndelete?n\n\n1 in list"));
  con.clear();
  EXPECT_FALSE(run("dy"));
  EXPECT_FALSE(path_exists(list));
  EXPECT_EQ("\n1 in list\n\nhelp: r e b d Esc\ncmd:d\n\ndelete?y\n\n", con.text());
  EXPECT_EQ(0, con.exhausted);
}

TEST_F(retrieve_menu_test, b_without_bookmarks) {
  EXPECT_FALSE(run("b\x1b"));
  // The second "empty" shows that b came back to the menu with the count still 0.
  EXPECT_NE(std::string::npos, con.text().find("cmd:b\n\nno bookmarks\n\nempty\n"));
}

TEST_F(retrieve_menu_test, b_adds_a_picked_bookmark) {
  write_file(home("rc/bookmark.rc"), "*Bookmark Weather\nhttp://h/w.html\n");
  // Seven letters and 74 zeros make an entry of 81 bytes.
  write_file(home("rc/bookmark.db"), "Weather" + std::string(74, '\0'));
  set_message(66, "%d added");
  // b opens the choice, 1 and CR pick the bookmark, and Esc then leaves the menu. The recount
  // gives 1, since the title line starting with a semicolon is no entry, so Esc keeps the file.
  EXPECT_FALSE(run("b1\r\x1b"));
  EXPECT_EQ(";velk list\r\n\r\n;Weather\r\nhttp://h/w.html\r\n\r\n", read_file(list));
  EXPECT_NE(std::string::npos, con.text().find("1 added\n\n1 in list\n\nhelp: r e b d Esc\n"));
}

TEST_F(retrieve_menu_test, voice_mode_shows_help_only_on_question_mark) {
  voice_mode = true;
  write_file(list, "http://h/a\r\n");
  EXPECT_FALSE(run("?\x1b"));
  // Neither the help nor the prompt comes with the first display; the help follows the question
  // mark, and then the count is shown again.
  EXPECT_EQ("\n1 in list\n?\n\nhelp: r e b d Esc\n\n1 in list\n\n\n", con.text());
  con.clear();
  voice_mode = false;
  EXPECT_FALSE(run("?\x1b"));  // not a key outside voice mode
  EXPECT_EQ("\n1 in list\n\nhelp: r e b d Esc\ncmd:\n\n", con.text());
}

TEST_F(retrieve_menu_test, a_list_that_cannot_be_created_ends_the_menu) {
  // The home directory now names a directory that does not exist, which makes list_create fail.
  std::strcpy(home_dir, home("missing/").c_str());
  // The menu ends before it reads the e, so no editor is started.
  EXPECT_FALSE(run("e"));
  EXPECT_EQ("\nempty\n\nFile Error: Can't create < " + home("missing/retr_lst") + " >\n\n",
            con.text());
  EXPECT_TRUE(proc.commands.empty());
}

}  // namespace
}  // namespace velk
