// Tests of the list kept after a run: the comments and the failed lines
// with their reasons, in order, written whole or not at all.
#include "retrieval/kept_list.h"

#include <string>

#include "index/index_file.h"
#include "retrieval/http_get.h"
#include "retrieval/retrieve_menu.h"
#include "shell/config.h"
#include "testing/fake_net.h"
#include "testing/fakes.h"

namespace velk {
namespace {

std::string ok_reply(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string NOT_FOUND = "HTTP/1.0 404 Not Found\r\n\r\n";

class KeptListTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    fake_net_reset();
    settings.size_limit_kb = 0;
    settings.flags |= OPT_DELETE_LIST;
  }
  void reply(const std::string& bytes) { fake_net().replies.push_back({bytes}); }
  void refused() { fake_net().replies.push_back({"", true}); }
  std::string list() { return read_file(home("retr_lst")); }
  // One run as the retrieve menu makes it: r, then the menu is left.
  void run_from_menu(const std::string& text) {
    write_file(home("retr_lst"), text);
    con.type("r");
    retrieve_menu();
  }
};

const std::string FIVE_LINES = "; my reading\r\nh/one\r\nh/missing\r\nh/two\r\nh:81/refused\r\n";

TEST_F(KeptListTest, TheCommentAndTheFailedLinesStayInOrder) {
  reply(ok_reply("one"));
  reply(NOT_FOUND);
  reply(ok_reply("two"));
  refused();
  run_from_menu(FIVE_LINES);
  EXPECT_EQ(list(),
            "; my reading\r\n"
            ";! not fetched: 404 Not Found\r\nh/missing\r\n"
            ";! not fetched: connection refused\r\nh:81/refused\r\n");
  EXPECT_EQ(index_count(), 2);

  // Mended: the second run replaces the reasons and then has nothing left.
  reply(NOT_FOUND);
  reply(ok_reply("back"));
  con.type("r");
  retrieve_menu();
  EXPECT_EQ(list(),
            "; my reading\r\n"
            ";! not fetched: 404 Not Found\r\nh/missing\r\n");
  reply(ok_reply("found"));
  con.type("r");
  retrieve_menu();
  EXPECT_FALSE(path_exists(home("retr_lst")));
  EXPECT_EQ(index_count(), 4);
}

TEST_F(KeptListTest, WhatTheRunDidNotReachIsKeptAsItWas) {
  con.terminal = true;
  fake_reply stalled{"HTTP/1.0 200 OK\r\n\r\nabc"};
  stalled.stall_at = 19 + 1;
  reply(ok_reply("one"));
  fake_net().replies.push_back(stalled);
  con.type("r\x1b\x1b");
  write_file(home("retr_lst"), "h/one\r\n\r\n;Title\r\nh/two\r\nh/three\r\n# end\r\n");
  retrieve_menu();
  EXPECT_TRUE(last_run().ended);
  EXPECT_EQ(list(), ";Title\r\n;! not fetched: cancelled\r\nh/two\r\nh/three\r\n# end\r\n");
}

// A line longer than the read buffer came to the run in parts; it is kept
// whole, and the lines after it keep their own outcomes.
TEST_F(KeptListTest, AnOverlongLineStaysOneLine) {
  std::string long_line = "h/" + std::string(1500, 'p');
  reply(NOT_FOUND);  // its first part
  reply(NOT_FOUND);  // its second part, read as a line of its own
  reply(ok_reply("one"));
  reply(NOT_FOUND);
  run_from_menu(long_line + "\r\nh/one\r\nh/two\r\n");
  EXPECT_EQ(list(),
            ";! not fetched: 404 Not Found\r\n" + long_line +
                "\r\n;! not fetched: 404 Not Found\r\nh/two\r\n");
}

TEST_F(KeptListTest, WithoutDeleteListTheListStaysAsItIs) {
  settings.flags &= uint16_t(~OPT_DELETE_LIST);
  reply(ok_reply("one"));
  reply(NOT_FOUND);
  run_from_menu("h/one\r\nh/missing\r\n");
  EXPECT_EQ(list(), "h/one\r\nh/missing\r\n");
}

TEST_F(KeptListTest, ARunThatStoredNothingLeavesTheList) {
  reply(NOT_FOUND);
  write_file(home("retr_lst"), "h/missing\r\n");
  con.type("r\x1b");
  retrieve_menu();
  EXPECT_EQ(list(), "h/missing\r\n");
}

// A crash between writing the new list and putting it in place.
TEST_F(KeptListTest, AFailedRenameLeavesTheOldListWhole) {
  reply(ok_reply("one"));
  reply(NOT_FOUND);
  dsk.fail_rename = true;
  run_from_menu(FIVE_LINES);
  EXPECT_EQ(list(), FIVE_LINES);
  EXPECT_FALSE(path_exists(home("temp.000")));
  EXPECT_NE(con.text().find("File Error: Can't create < " + home("retr_lst") + " >"),
            std::string::npos);
}

TEST_F(KeptListTest, TheNewListIsWrittenBesideAndRenamedOverTheOld) {
  reply(NOT_FOUND);
  reply(ok_reply("two"));
  run_from_menu("h/missing\r\nh/two\r\n");
  ASSERT_EQ(dsk.renamed.size(), 1u);
  EXPECT_EQ(dsk.renamed[0], home("temp.000") + " -> " + home("retr_lst"));
}

}  // namespace
}  // namespace velk
