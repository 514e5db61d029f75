// Tests of the names taken for the loopback address without a lookup.
#include "transport/loopback_name.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(LoopbackName, Cases) {
  struct {
    const char* name;
    bool loopback;
  } cases[] = {
      {"localhost", true},
      {"LOCALHOST", true},
      {"localhost.", true},
      {"www.localhost", true},
      {"a.b.LocalHost.", true},
      {"mylocalhost", false},
      {"localhost.com", false},
      {"localhost.localdomain", false},
      {"", false},
      {".", false},
      {"local", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_name(c.name), c.loopback) << c.name;
}

}  // namespace
}  // namespace velk
