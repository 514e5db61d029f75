// Tests of the document file names.
#include "retrieval/doc_file_name.h"

#include <string>

#include "testing/fakes.h"
#include "shell/config.h"
#include "shell/file_util.h"

namespace velk {
namespace {

// Checks which name is picked against files really present in the fixture's data directory.
// Picking a name creates no file, so repeated calls give the same number until write_file takes
// it.
class DocFileNameTest : public velk_test {
 protected:
  std::string name_for(int type, const char* url_path = "/") {
    char full[PATH_SIZE];
    char name[14];
    EXPECT_TRUE(doc_file_name(full, name, current_data_dir, type, url_path));
    EXPECT_EQ(std::string(full), data(name));
    return name;
  }
};

TEST_F(DocFileNameTest, LowestFreeNumberPerPrefixAndExtension) {
  EXPECT_EQ(name_for(DOC_GIF), "img0000.gif");
  EXPECT_EQ(name_for(DOC_JPEG), "img0000.jpg");
  write_file(data("text0000.htm"), "");
  write_file(data("text0002.htm"), "");
  EXPECT_EQ(name_for(DOC_HTML), "text0001.htm");
  // "text0000.htm" does not block "text0000.txt": the whole name is tested, not prefix and number.
  EXPECT_EQ(name_for(DOC_PLAIN), "text0000.txt");
}

TEST_F(DocFileNameTest, AllNumbersTaken) {
  for (int n = 0; n < 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "img%04d.gif", n);
    write_file(data(name), "");
  }
  char full[PATH_SIZE];
  // Shows that file_name is written only when a free number is found.
  char name[14] = "unchanged";
  EXPECT_FALSE(doc_file_name(full, name, current_data_dir, DOC_GIF, "/"));
  EXPECT_STREQ(name, "unchanged");
}

TEST_F(DocFileNameTest, OtherTypesTakeTheExtensionFromTheAddress) {
  EXPECT_EQ(name_for(9, "/dir.x/archive.lzh"), "data0000.lzh");
  // At most three characters follow the dot, so "jpeg" becomes "jpe".
  EXPECT_EQ(name_for(9, "/a/b.jpeg"), "data0000.jpe");
  EXPECT_EQ(name_for(9, "/a/readme"), "data0000");
  EXPECT_EQ(name_for(9, "/cgi/x.c?f=../../e"), "data0000");  // last segment "e"
  // The '?' is neither letter nor digit and ends the extension after "z".
  EXPECT_EQ(name_for(9, "/a/x.z?y"), "data0000.z");
}

}  // namespace
}  // namespace velk
