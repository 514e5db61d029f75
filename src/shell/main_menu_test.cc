#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "shell/config.h"
#include "testing/fake_net.h"
#include "testing/fakes.h"
#include "transport/net.h"

namespace velk {
namespace {

class MainMenuTest : public velk_test {};

TEST_F(MainMenuTest, ShowsMenuAndQuits) {
  con.type("q");
  main_menu();
  EXPECT_EQ("\r\n<5>\r\n\r\n<6>\r\n<18>q\r\n", con.screen);
}

TEST_F(MainMenuTest, HelpShowsOpeningAndBanner) {
  con.type("?q");
  main_menu();
  std::string banner = std::string("      for ") + transport_word;
  EXPECT_NE(std::string::npos, con.screen.find("?\r\n\r\n<0>\r\n<1>\r\n<2>\r\n<3>\r\n" + banner));
}

TEST_F(MainMenuTest, VoiceModeShowsMessage5AloneAndHelpOnEsc) {
  voice_mode = true;
  con.type("\x1bq");
  main_menu();
  EXPECT_EQ("\r\n<5>\r\n\r\n<6>\r\n\r\n<5>\r\nq\r\n", con.screen);
}

TEST_F(MainMenuTest, ConfirmKeyNeedsEnter) {
  settings.flags |= OPT_CONFIRM_KEY;
  con.type("vq\r");  // v then q: q is ignored while v is pending
  con.type("q\r");
  main_menu();
  std::string menu = "\r\n<5>\r\n\r\n<6>\r\n<18>";
  con.screen.erase(
      con.screen.find("      for "),
      con.screen.find("\r\n", con.screen.find("      for ")) + 2 - con.screen.find("      for "));
  EXPECT_EQ(menu + "v\r\n" + menu + "q\r\n", con.screen);
}

TEST_F(MainMenuTest, BatchRunWithoutAListStoresNothing) {
  set_message(94, "nothing to do");
  EXPECT_EQ(0, run_batch());
  EXPECT_EQ("\r\nnothing to do\r\n", con.screen);
  write_file(home("retr_lst"), "");
  con.clear();
  EXPECT_EQ(0, run_batch());
  EXPECT_EQ("\r\nnothing to do\r\n", con.screen);
}

// From cron: no terminal, so the size question is declined unasked and the
// document kept in the list with its reason.
TEST_F(MainMenuTest, BatchRunWithoutATerminalNeverAsks) {
  fake_net_reset();
  settings.size_limit_kb = 1;
  settings.flags |= OPT_DELETE_LIST;
  fake_net().replies.push_back(
      {"HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n" + std::string(3000, 'x')});
  fake_net().replies.push_back({"HTTP/1.0 200 OK\r\n\r\nsmall"});
  write_file(home("retr_lst"), "h/big\r\nh/small\r\n");
  con.type("y");
  EXPECT_EQ(0, run_batch());
  EXPECT_EQ(con.keys.size(), 1u);
  EXPECT_NE(con.text().find("<53>n\n\n<71>\n"), std::string::npos);
  EXPECT_EQ(read_file(home("retr_lst")), ";! not fetched: size declined (3 KB)\r\nh/big\r\n");

  // With a terminal the question is asked as before.
  con.terminal = true;
  fake_net_reset();
  fake_net().replies.push_back(
      {"HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n" + std::string(3000, 'x')});
  EXPECT_EQ(0, run_batch());
  EXPECT_TRUE(con.keys.empty());
  EXPECT_FALSE(path_exists(home("retr_lst")));
}

TEST_F(MainMenuTest, BannerLine) {
  show_banner();
  EXPECT_EQ(0u, con.screen.find(std::string("      for ") + transport_word + " "));
}

}  // namespace
}  // namespace velk
