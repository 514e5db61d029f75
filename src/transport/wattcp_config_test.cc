// Tests of the WATTCP.CFG reader and of where the file is looked for.
#include "transport/wattcp_config.h"

#include <cstdlib>
#include <string>

#include "testing/fakes.h"

namespace velk {
namespace {

// Runs the reader and the path search on temporary directories. The first test mixes a comment, an
// unknown key, lower case, blanks and a CR, and expects the bad value "soon" to leave the default
// of 300. The second sets the environment variables itself and unsets them, as they would outlast
// it.
TEST(WattcpConfig, KeysDefaultsAndBadValues) {
  temp_directory dir;
  write_file(dir / "WATTCP.CFG",
             "# kit settings\nmy_ip = bootp\nsockdelay = 12\n  DOMAINTO=7\r\n"
             "INACTIVITY = soon\n");
  wattcp_config config;
  wattcp_read_config((dir / "WATTCP.CFG").c_str(), config);
  EXPECT_EQ(config.sock_delay, 12);
  EXPECT_EQ(config.domain_to, 7);
  EXPECT_EQ(config.inactive, 300);
  wattcp_config untouched;
  wattcp_read_config((dir / "missing").c_str(), untouched);
  EXPECT_EQ(untouched.sock_delay, 30);
  EXPECT_EQ(untouched.domain_to, 0);
}

TEST(WattcpConfig, WhereItIsLookedFor) {
  temp_directory dir;
  char path[512];
  setenv("WATTCP_CFG", dir.path().c_str(), 1);
  ASSERT_TRUE(wattcp_config_path(path, sizeof path));
  EXPECT_EQ(std::string(path), dir / "WATTCP.CFG");
  // Nothing exists under this name, so it is no directory and comes back unchanged, without
  // WATTCP.CFG appended.
  setenv("WATTCP_CFG", (dir / "kit.cfg").c_str(), 1);
  ASSERT_TRUE(wattcp_config_path(path, sizeof path));
  EXPECT_EQ(std::string(path), dir / "kit.cfg");
  unsetenv("WATTCP_CFG");
  setenv("DORV", "/home/user/velk", 1);
  ASSERT_TRUE(wattcp_config_path(path, sizeof path));
  EXPECT_STREQ(path, "/home/user/velk/rc/WATTCP.CFG");
  unsetenv("DORV");
}

}  // namespace
}  // namespace velk
