// Tests of the sort by date: the order of entries on disk, ties kept in
// file order in a list long enough for an unstable sort to upset them, and
// the working file renamed over the index.
#include "index/index_sort.h"

#include "index/index_test_support.h"

namespace velk {
namespace {

// Runs sort_index_by_date on index files built on the disk, then checks the resulting order, the
// file size, the console text and the rename. A table of cases covers ordering, ties and a partial
// tail; separate tests cover a missing index, an empty one and one longer than the list views
// count. The fixture turns progress dots off and gives message 79 a known text, which the tests
// look for as the sign of a completed sort.
class IndexSortTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    settings.flags &= uint16_t(~OPT_PROGRESS);
    set_message(79, "sorted");
  }
};

// What varies between the entries of a case; the other fields come from test_entry. A date reads
// day, month, year and a time hour, minute, second, so {31, 12, 1997, 0} with {23, 59, 0, 0} is
// one minute before the new year of 1998.
struct stamped {
  const char* title;
  dos_date date;
  dos_time time;
};

struct sort_case {
  const char* name;
  std::vector<stamped> entries;  // in file order
  std::string tail;              // a partial entry after the last whole one
  std::vector<std::string> sorted;
};

// Ties share one stamp: A 9:00 on 1 June 1997, B midnight on 2 June, C noon
// on 3 June; a0 is a second before the A's.
constexpr dos_date JUNE1 = {1, 6, 1997, 0}, JUNE2 = {2, 6, 1997, 0}, JUNE3 = {3, 6, 1997, 0};
constexpr dos_time NINE = {9, 0, 0, 0}, MIDNIGHT = {0, 0, 0, 0}, NOON = {12, 0, 0, 0};

const sort_case SORT_CASES[] = {
    {"date before time, year after month",
     {{"new year", {1, 1, 1998, 0}, {0, 0, 1, 0}},
      {"tie a", {31, 12, 1997, 0}, {23, 59, 0, 0}},
      {"old", {12, 5, 1997, 0}, {10, 0, 0, 0}},
      {"tie b", {31, 12, 1997, 0}, {23, 59, 0, 0}},
      {"later that day", {12, 5, 1997, 0}, {10, 0, 1, 0}}},
     "",
     {"old", "later that day", "tie a", "tie b", "new year"}},
    {"a partial tail is left out",
     {{"new-year", {1, 1, 1998, 0}, {0, 0, 0, 0}},
      {"tie-a", {1, 6, 1997, 0}, {9, 0, 0, 0}},
      {"old", {31, 12, 1997, 0}, {23, 59, 59, 0}},
      {"tie-b", {1, 6, 1997, 0}, {9, 0, 0, 0}},
      {"earliest", {1, 6, 1997, 0}, {8, 59, 59, 0}}},
     "xy",
     {"earliest", "tie-a", "tie-b", "old", "new-year"}},
    {"twenty entries, ties kept in file order",
     {{"c1", JUNE3, NOON},           {"a1", JUNE1, NINE},     {"b1", JUNE2, MIDNIGHT},
      {"c2", JUNE3, NOON},           {"a2", JUNE1, NINE},     {"c3", JUNE3, NOON},
      {"b2", JUNE2, MIDNIGHT},       {"a3", JUNE1, NINE},     {"c4", JUNE3, NOON},
      {"b3", JUNE2, MIDNIGHT},       {"a4", JUNE1, NINE},     {"c5", JUNE3, NOON},
      {"a5", JUNE1, NINE},           {"b4", JUNE2, MIDNIGHT}, {"c6", JUNE3, NOON},
      {"a6", JUNE1, NINE},           {"b5", JUNE2, MIDNIGHT}, {"c7", JUNE3, NOON},
      {"a0", JUNE1, {8, 59, 59, 0}}, {"b6", JUNE2, MIDNIGHT}},
     "",
     {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2", "b3",
      "b4", "b5", "b6", "c1", "c2", "c3", "c4", "c5", "c6", "c7"}},
};

TEST_F(IndexSortTest, OldestFirstWithTiesInFileOrder) {
  for (const sort_case& c : SORT_CASES) {
    std::vector<index_entry> entries;
    for (const stamped& s : c.entries) {
      index_entry e = test_entry(s.title);
      e.date = s.date;
      e.time = s.time;
      entries.push_back(e);
    }
    write_index(data("index.tbl"), entries);
    // With a tail the size is no longer a multiple of the entry size. The sort divides and drops
    // the rest: five entries and "xy" count as 5, so the new file is two bytes shorter than the
    // old.
    write_file(data("index.tbl"), read_file(data("index.tbl")) + c.tail);
    con.clear();
    // All cases share one fixture, so without this the count of renames below would include those
    // of earlier cases.
    dsk.renamed.clear();
    ASSERT_TRUE(sort_index_by_date()) << c.name;
    EXPECT_EQ(titles(read_index(data("index.tbl"))), c.sorted) << c.name;
    EXPECT_EQ(read_file(data("index.tbl")).size(), c.entries.size() * INDEX_ENTRY_SIZE) << c.name;
    EXPECT_NE(con.text().find("sorted\n"), std::string::npos) << c.name;
    EXPECT_FALSE(path_exists(data("temp.000"))) << c.name;
    ASSERT_EQ(dsk.renamed.size(), 1u) << c.name;
    EXPECT_EQ(dsk.renamed[0], data("temp.000") + " -> " + data("index.tbl")) << c.name;
  }
}

// A missing index fails at the opening check, before any lock, record or temporary file is made.
// An empty one goes the whole way: no entries are read, and an empty file is renamed over the
// index.
TEST_F(IndexSortTest, SortingEmptyAndMissingIndexes) {
  EXPECT_FALSE(sort_index_by_date());
  EXPECT_NE(con.text().find("File Error: Can't open < " + data("index.tbl") + " >"),
            std::string::npos);
  EXPECT_FALSE(path_exists(data("temp.000")));
  write_file(data("index.tbl"), "");
  con.clear();
  EXPECT_TRUE(sort_index_by_date());
  EXPECT_NE(con.text().find("sorted\n"), std::string::npos);
  EXPECT_EQ(read_file(data("index.tbl")), "");
}

TEST_F(IndexSortTest, SortKeepsEntriesPastTheListLimit) {
  index_entry later = test_entry("later"), oldest = test_entry("oldest");
  later.date = {1, 1, 1999, 0};
  oldest.date = {1, 1, 1990, 0};
  std::string bytes;
  // The oldest entry comes last, at position 32768 counted from 0. A sort that stopped at 32767
  // entries would lose it instead of bringing it to the front.
  for (int i = 0; i < 32768; ++i) bytes += encoded_entry(later);
  bytes += encoded_entry(oldest);
  write_file(data("index.tbl"), bytes);
  ASSERT_TRUE(sort_index_by_date());
  std::string sorted = read_file(data("index.tbl"));
  ASSERT_EQ(bytes.size(), sorted.size());
  // The title starts 4 bytes into an encoded entry.
  EXPECT_STREQ("oldest", sorted.c_str() + 4);
  EXPECT_STREQ("later", sorted.c_str() + sorted.size() - INDEX_ENTRY_SIZE + 4);
}

}  // namespace
}  // namespace velk
