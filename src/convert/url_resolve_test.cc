// Tests of address resolution against a base address.
#include "convert/url_resolve.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>


namespace velk {
namespace {

TEST(UrlResolve, Cases) {
  struct {
    const char* relative;
    const char* base;
    const char* result;  // nullptr: cannot be resolved
  } cases[] = {
      {"y.html", "http://h/d/x.html", "http://h/d/y.html"},
      {"../z.html", "http://h/d/x.html", "http://h/z.html"},
      {"/a/./b", "http://h/d/x.html", "http://h/a/b"},
      {"y", "http://h:81/d/", "http://h:81/d/y"},
      {"y", "http://h/d", "http://h/d/y"},
      {"../y", "http://h/x.html", nullptr},
      {"../../y", "http://h/x.html", nullptr},
      {"../../y", "http://h/a/b/c.html", "http://h/y"},
      {"./y", "http://h/d/x.html", "http://h/d/y"},
      {"y.html#part", "http://h/d/x.html#top", "http://h/d/y.html#part"},
      {"/abs", "http://h:8080/d/x.html", "http://h:8080/abs"},
      {"y", "http://h", "http://h/y"},
      {"y", "http://h:80/d/x.html", "http://h/d/y"},
      {"ftp://f/g", "http://h/d/", "http://h/d/ftp://f/g"},
      {"a/b/../c", "http://h/d/", "http://h/d/a/c"},
      {"y", "http://h/", "http://h/y"},
  };
  for (const auto& c : cases) {
    char result[130] = "untouched";
    int r = url_resolve(c.relative, c.base, result);
    if (c.result) {
      EXPECT_EQ(r, 1) << c.relative << " " << c.base;
      EXPECT_STREQ(result, c.result) << c.relative << " " << c.base;
    } else {
      EXPECT_EQ(r, 0) << c.relative << " " << c.base;
    }
  }
}

TEST(UrlResolve, AnAddressTooLongForTheListIsRefused) {
  std::string relative(119, 'y');
  char result[130];
  EXPECT_EQ(url_resolve(relative.c_str(), "http://host/dir/x.html", result), 0);
  EXPECT_EQ(url_resolve(relative.c_str(), "http://h/", result), 1);
  EXPECT_EQ(std::string(result), "http://h/" + relative);
}

}  // namespace
}  // namespace velk
