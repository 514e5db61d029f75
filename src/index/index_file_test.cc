// Tests of the index file: the byte layout and the access operations.
#include "index/index_file.h"
#include "index/index_replace.h"

#include <cstring>
#include <string>

#include "testing/fakes.h"
#include "shell/config.h"

namespace velk {
namespace {

// Pins the entry layout to literal bytes first, then runs the access operations on real files and
// compares whole file contents. The sample entry feeds both sides: encoded turns it into the bytes
// a test writes as its starting index and into the bytes it expects afterwards, so the later tests
// rest on the coding tests. All samples share one file name, which lets index_write_entry accept
// any of them as a replacement for another. The rewrite tests also look at the temporary file and
// at the renames and removals recorded by dsk.
index_entry sample_entry(const std::string& title, const std::string& url = "http://h/a.html") {
  index_entry e;
  e.unread = UNREAD_MARK;
  e.doc_type = 1;
  // The array starts zeroed and at most 80 of its 81 bytes are copied, so the terminator is always
  // there; the URL works the same way with 128 of 129.
  std::strncpy(e.title, title.c_str(), 80);
  std::strncpy(e.url, url.c_str(), 128);
  std::strcpy(e.file_name, "text0007.htm");
  // Four different bytes, so that a wrong byte order would show.
  e.size = 0x01020304;
  e.date = {12, 5, 1997, 1};
  e.time = {10, 20, 30, 45};
  return e;
}

std::string encoded(const index_entry& e) {
  uint8_t raw[INDEX_ENTRY_SIZE];
  encode_index_entry(e, raw);
  // The length is given because the record contains zero bytes, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<char*>(raw), INDEX_ENTRY_SIZE);
}

class IndexFileTest : public velk_test {
 protected:
  std::string index() { return data("index.tbl"); }
  // Replaces the index with n entries titled t0, t1 and so on, so a title tells where an entry
  // came from.
  void write_entries(int n) {
    std::string bytes;
    for (int k = 0; k < n; ++k) bytes += encoded(sample_entry("t" + std::to_string(k)));
    write_file(index(), bytes);
  }
  std::string title_of(int k) {
    index_entry e;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(index_read_entry(e, k));
    return e.title;
  }
};

TEST(IndexEntryCoding, FieldsAtTheirOffsets) {
  std::string b = encoded(sample_entry("Title"));
  ASSERT_EQ(b.size(), 242u);
  // The star is character 42, the unread mark; type 1 follows, both with the low byte first.
  EXPECT_EQ(b.substr(0, 4), std::string("*\0\1\0", 4));
  EXPECT_EQ(b.substr(4, 6), std::string("Title\0", 6));
  EXPECT_EQ(b.substr(85, 16), std::string("http://h/a.html\0", 16));
  EXPECT_EQ(b.substr(214, 14), std::string("text0007.htm\0\0", 14));
  EXPECT_EQ(b.substr(228, 4), std::string("\x04\x03\x02\x01", 4));
  // 1997 is 0x07CD.
  EXPECT_EQ(b.substr(232, 10), std::string("\x0c\x05\xcd\x07\x01\x00\x0a\x14\x1e\x2d", 10));
  // Every byte after a terminator is zero.
  EXPECT_EQ(b.substr(10, 75), std::string(75, '\0'));
}

TEST(IndexEntryCoding, RoundTripAndFullTitle) {
  index_entry e = sample_entry(std::string(80, 'x'), std::string(128, 'u'));
  std::string b = encoded(e);
  EXPECT_EQ(b[84], '\0');   // the 80-byte title ends in the field's last byte
  EXPECT_EQ(b[213], '\0');  // the 128-byte URL likewise
  index_entry d;
  decode_index_entry(reinterpret_cast<const uint8_t*>(b.data()), d);
  // Encoding the decoded entry again compares every field at once, including those not checked one
  // by one below.
  EXPECT_EQ(encoded(d), b);
  EXPECT_EQ(std::string(d.title), std::string(80, 'x'));
  EXPECT_EQ(d.doc_type, 1);
  EXPECT_EQ(d.date.year, 1997);
}

TEST(IndexEntryCoding, NegativeTypeAndUnterminatedTextsOnDisk) {
  // No byte is zero, so none of the texts has a terminator and each must be cut one short of its
  // array.
  std::string b(242, 'A');
  b[2] = '\xff';
  b[3] = '\xff';
  index_entry d;
  decode_index_entry(reinterpret_cast<const uint8_t*>(b.data()), d);
  EXPECT_EQ(d.doc_type, -1);
  EXPECT_EQ(std::strlen(d.title), 80u);
  EXPECT_EQ(std::strlen(d.url), 128u);
  EXPECT_EQ(std::strlen(d.file_name), 13u);
}

TEST_F(IndexFileTest, CountIgnoresPartialTail) {
  EXPECT_EQ(index_count(), 0);  // missing
  write_file(index(), "");
  EXPECT_EQ(index_count(), 0);
  // Two entries and one byte over: 2 * 242 + 1.
  write_file(index(), std::string(485, 'x'));
  EXPECT_EQ(index_count(), 2);
}

// 271 * 242 = 65582 is the first entry offset past 65535. Held in 16 bits it would wrap to 46 and
// the write would damage the first entry.
TEST_F(IndexFileTest, Entry271LiesAtByte65582) {
  write_entries(272);
  index_entry e = sample_entry("changed");
  ASSERT_TRUE(index_write_entry(e, 271));
  std::string bytes = read_file(index());
  ASSERT_EQ(bytes.size(), 272u * 242);
  EXPECT_EQ(bytes.substr(65582 + 4, 8), std::string("changed\0", 8));
  EXPECT_EQ(title_of(271), "changed");
  // The entry before must be untouched, which shows that the write began at the right place.
  EXPECT_EQ(title_of(270), "t270");
}

TEST_F(IndexFileTest, ReadingAMissingIndexReportsTheFileError) {
  index_entry e;
  EXPECT_FALSE(index_read_entry(e, 0));
  EXPECT_NE(con.text().find("File Error: Can't open < " + index() + " >"), std::string::npos);
  EXPECT_FALSE(index_write_entry(e, 0));
  EXPECT_FALSE(path_exists(index()));  // no update creates the file
}

// Comparing the bytes also shows that nothing stands before or between the entries.
TEST_F(IndexFileTest, AppendAddsExactly242Bytes) {
  ASSERT_TRUE(index_append(sample_entry("one")));
  ASSERT_TRUE(index_append(sample_entry("two")));
  EXPECT_EQ(read_file(index()), encoded(sample_entry("one")) + encoded(sample_entry("two")));
}

// The file starts at 342 bytes and ends at 484: the new entry replaces the 100 stray bytes instead
// of following them.
TEST_F(IndexFileTest, AppendAfterATruncatedTailStartsAtTheEntryBoundary) {
  write_entries(1);
  std::string damaged = read_file(index()) + std::string(100, 'z');
  write_file(index(), damaged);
  ASSERT_TRUE(index_append(sample_entry("new")));
  EXPECT_EQ(read_file(index()), encoded(sample_entry("t0")) + encoded(sample_entry("new")));
}

TEST_F(IndexFileTest, AppendOnAFullDriveChangesNothing) {
  write_entries(1);
  // Less than the 242 bytes one entry needs, so the append is refused before the index is opened.
  dsk.free_bytes = 100;
  EXPECT_FALSE(index_append(sample_entry("new")));
  EXPECT_EQ(index_count(), 1);
}

TEST_F(IndexFileTest, MarkCountAndFirstMarkedTitle) {
  write_entries(3);
  // The empty title forces the fallback to the address, and its 100 characters exceed what the
  // text may hold.
  index_entry e = sample_entry("", std::string(100, 'u'));
  ASSERT_TRUE(index_write_entry(e, 2));
  // The 'x' is nonzero but not MARK, so it must be neither counted nor picked as the first.
  char marks[3] = {0, 'x', MARK};
  EXPECT_EQ(mark_count(marks, 3), 1);
  char text[81] = "unchanged";
  first_marked_title(marks, 3, text);
  EXPECT_EQ(std::string(text), std::string(80, 'u'));  // the address, cut to 80

  char none[3] = {};
  std::strcpy(text, "unchanged");
  // This form reads up to the end of the index; three marks for three entries are just enough.
  first_marked_title(none, text);
  EXPECT_STREQ(text, "unchanged");
  // Entries 1 and 2 are both marked now, and the lower one gives the title.
  marks[1] = MARK;
  first_marked_title(marks, text);
  EXPECT_STREQ(text, "t1");
}

TEST_F(IndexFileTest, UpdateMarkedChangesOnlyMarkedEntriesInOrder) {
  write_entries(4);
  std::string before = read_file(index());
  char marks[4] = {MARK, 0, MARK, 0};
  std::string seen;
  // A lambda without captures converts to the plain function pointer wanted here, so the record of
  // visits travels through the context pointer.
  auto change = [](index_entry& e, int k, void* ctx) {
    *static_cast<std::string*>(ctx) += std::to_string(k);
    std::memset(e.title, 0, sizeof e.title);
    std::strcpy(e.title, "edited");
    return true;
  };
  ASSERT_TRUE(index_update_marked(marks, 4, change, &seen));
  EXPECT_EQ(seen, "02");
  std::string after = read_file(index());
  ASSERT_EQ(after.size(), before.size());
  // Entry 1 lies between the two changed ones and must keep its exact bytes.
  EXPECT_EQ(after.substr(242, 242), before.substr(242, 242));
  EXPECT_EQ(after.substr(0, 242), encoded(sample_entry("edited")));
  EXPECT_EQ(title_of(2), "edited");
  EXPECT_EQ(title_of(3), "t3");
}

// Decides by position alone: of five entries it keeps t1 and t3, of three only t1.
bool keep_odd(const index_entry&, int k, void*) { return k % 2 == 1; }

TEST_F(IndexFileTest, RewriteKeepsOrderAndRenamesOverTheOldIndex) {
  write_entries(5);
  // The damaged tail goes with the rewrite.
  write_file(index(), read_file(index()) + "zz");
  ASSERT_TRUE(index_rewrite(current_data_dir, keep_odd, nullptr));
  EXPECT_EQ(read_file(index()), encoded(sample_entry("t1")) + encoded(sample_entry("t3")));
  // One rename puts the finished file in place of the old index.
  ASSERT_EQ(dsk.renamed.size(), 1u);
  EXPECT_EQ(dsk.renamed[0], data("temp.000") + " -> " + index());
  for (const std::string& gone : dsk.removed) EXPECT_NE(gone, index());  // never deleted first
  EXPECT_FALSE(path_exists(data("temp.000")));
  EXPECT_FALSE(path_exists(data("intent.rec")));
}

// A file that already holds the first temporary name belongs to someone else: it must survive, and
// the rewrite has to succeed under another name.
TEST_F(IndexFileTest, RewriteTakesTheFirstFreeTempName) {
  write_entries(2);
  write_file(data("temp.000"), "someone else's");
  ASSERT_TRUE(index_rewrite(current_data_dir, keep_odd, nullptr));
  EXPECT_EQ(read_file(data("temp.000")), "someone else's");
  EXPECT_EQ(index_count(), 1);
}

// The temporary file is built in a directory other than the index's own; the result must still
// arrive in the index, with nothing left behind there.
TEST_F(IndexFileTest, RewriteElsewhereCopiesOverAndRemovesTheTemp) {
  write_entries(3);
  temp_directory other;
  ASSERT_TRUE(index_rewrite(other.path().c_str(), keep_odd, nullptr));
  EXPECT_EQ(read_file(index()), encoded(sample_entry("t1")));
  EXPECT_FALSE(path_exists(other / "temp.000"));
}

TEST_F(IndexFileTest, RewriteWithoutSpaceChangesNothing) {
  write_entries(3);
  std::string before = read_file(index());
  // The one kept entry needs 242 bytes. The space check comes before the temporary file is
  // created, so neither file shows a trace of the attempt.
  dsk.free_bytes = 10;
  EXPECT_FALSE(index_rewrite(current_data_dir, keep_odd, nullptr));
  EXPECT_EQ(read_file(index()), before);
  EXPECT_FALSE(path_exists(data("temp.000")));
}

}  // namespace
}  // namespace velk
