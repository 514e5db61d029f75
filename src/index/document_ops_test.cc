// Tests of the document operations on real files, with their failures.
#include "index/document_ops.h"

#include <sys/stat.h>

#include <filesystem>

#include "index/index_test_support.h"
#include "platform/path.h"
#include "retrieval/doc_file_name.h"
#include "shell/file_util.h"
#include "shell/keys.h"

namespace velk {
namespace {

inline constexpr const char* PAGE =
    "<html><head><title>My Page</title></head>\n<body>Hello\n</body></html>\n";

class DocumentOpsTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    // This replaces the process object after the base set-up, so view and print commands land in
    // viewer, where the tests can read them.
    sys().process = &viewer;
    std::strcpy(settings.viewer_cmd, "view");
    std::strcpy(settings.print_cmd, "lpr");
    // With both options off, pages reach the viewer as HTML and erasing asks for no confirmation;
    // single tests turn them on again. The cast is needed because ~ widens the flags to int.
    settings.flags &= uint16_t(~(OPT_HTML_TO_TEXT | OPT_ASK_DELETE));
    // The largest index used with this member has five entries, so 64 marks leave room to spare.
    marks.assign(64, 0);
  }
  // Entries doc1..docN, each with its document file in the data directory.
  void make_documents(int n, int doc_type = DOC_HTML) {
    // The tests rely on file names following entry order from zero: doc1 is in text0000, doc5 in
    // text0004. Calling this again in a loop does not clear the marks.
    std::vector<index_entry> entries;
    for (int k = 0; k < n; ++k) {
      index_entry e = test_entry("doc" + std::to_string(k + 1), doc_type);
      char full[PATH_SIZE];
      // A failed ASSERT here only leaves this helper, not the test that called it. The name is
      // written into the entry itself, so index and disk agree.
      ASSERT_TRUE(doc_file_name(full, e.file_name, current_data_dir, doc_type, ""));
      // Bodies end in a bare LF, so a CR LF in the output shows that the text was converted. Image
      // types get the same numbered line, which is enough to recognise a copy.
      write_file(full,
                 doc_type == DOC_HTML ? std::string(PAGE) : "body " + std::to_string(k + 1) + "\n");
      entries.push_back(e);
    }
    write_index(data("index.tbl"), entries);
  }
  // Numbers count from 1 as on the screen, so entry 3 sets marks[2]. Marks are only added; a test
  // that loops has to clear the array itself.
  void mark(std::initializer_list<int> numbers) {
    for (int n : numbers) marks[size_t(n - 1)] = MARK;
  }
  // Reads the index from disk again on each call, so a check sees what the operation stored.
  std::vector<index_entry> entries() { return read_index(data("index.tbl")); }
  // Lists what remains in the temporary directory; an empty result shows that the operation
  // removed its working copy.
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (auto& f : std::filesystem::directory_iterator(home("tmp/")))
      out.push_back(f.path().filename().string());
    return out;
  }
  // The seen member keeps the contents of the files handed over, which can still be checked after
  // the temporary copies are deleted. The commands member keeps the words of each command line,
  // program first.
  copying_process viewer;
  std::vector<char> marks;
};

// Viewing writes back to the index but not to the document: the title replaces "doc1" and the
// unread mark goes, while the stored file keeps its bytes.
TEST_F(DocumentOpsTest, ViewClearsTheUnreadMarkAndTakesTheTitleOnce) {
  make_documents(1);
  std::string before = read_file(data("text0000.htm"));
  mark({1});
  view_documents(marks.data());
  ASSERT_EQ(viewer.seen.size(), 1u);
  // The viewer gets the HTML itself, with CR LF line ends.
  EXPECT_EQ(viewer.seen[0],
            "<html><head><title>My Page</title></head>\r\n<body>Hello\r\n</body></html>\r\n");
  EXPECT_EQ(viewer.commands[0][0], "view");
  // The viewer is given a converted copy in the temporary directory, not the path of the stored
  // document.
  EXPECT_EQ(viewer.commands[0][1], home("tmp/html.000"));
  auto after = entries();
  EXPECT_EQ(after[0].unread, 0);
  EXPECT_STREQ(after[0].title, "My Page");
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(read_file(data("text0000.htm")), before);

  // Once viewed, the entry is settled: a later view changes nothing.
  std::strcpy(after[0].title, "Kept");
  // The page still says "My Page", so "Kept" would be overwritten if the title were taken a second
  // time. The entry goes back with unread already 0.
  write_index(data("index.tbl"), after);
  view_documents(marks.data());
  EXPECT_STREQ(entries()[0].title, "Kept");
}

// A page without a title element still counts as viewed, but the index title stays "doc1" and is
// not blanked.
TEST_F(DocumentOpsTest, ViewWithoutATitleKeepsTheOldOne) {
  make_documents(1);
  write_file(data("text0000.htm"), "<html><body>x</body></html>\n");
  mark({1});
  view_documents(marks.data());
  EXPECT_EQ(entries()[0].unread, 0);
  EXPECT_STREQ(entries()[0].title, "doc1");
}

// The text handed over has lost its tags, yet the title still reaches the index, so it must be
// picked up although the viewer gets no markup. The temporary name keeps its html prefix.
TEST_F(DocumentOpsTest, ViewConvertsToTextWhenAsked) {
  make_documents(1);
  settings.flags |= OPT_HTML_TO_TEXT;
  mark({1});
  view_documents(marks.data());
  ASSERT_EQ(viewer.seen.size(), 1u);
  EXPECT_EQ(viewer.seen[0].find("<body>"), std::string::npos);
  EXPECT_NE(viewer.seen[0].find("Hello"), std::string::npos);
  EXPECT_EQ(viewer.commands[0][1], home("tmp/html.000"));
  EXPECT_STREQ(entries()[0].title, "My Page");
  EXPECT_TRUE(temp_files().empty());
}

// Two commands are recorded, so the first failure does not end the loop over the marks. The unread
// mark may only go once a viewer has started, and the temporary copies are removed in either case.
TEST_F(DocumentOpsTest, AViewerThatCannotStartLeavesTheEntryUnread) {
  make_documents(2, DOC_PLAIN);
  viewer.fail_start = true;
  mark({1, 2});
  view_documents(marks.data());
  EXPECT_EQ(viewer.commands.size(), 2u);
  for (const index_entry& e : entries()) EXPECT_EQ(e.unread, UNREAD_MARK);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(DocumentOpsTest, AMissingDocumentIsSkippedAndTheOthersShown) {
  make_documents(2, DOC_PLAIN);
  // Only the file of entry 1 goes; its index entry stays. The loop has to pass over it, leave it
  // unread and still show entry 2.
  remove_file(data("text0000.txt").c_str());
  mark({1, 2});
  view_documents(marks.data());
  ASSERT_EQ(viewer.seen.size(), 1u);
  EXPECT_EQ(viewer.seen[0], "body 2\r\n");
  EXPECT_EQ(entries()[0].unread, UNREAD_MARK);
  EXPECT_EQ(entries()[1].unread, 0);
  EXPECT_TRUE(temp_files().empty());
}

// An empty command for one image type must not fall back to the viewer of the other: a GIF with
// only "jv" set runs nothing and names the gif viewer.
TEST_F(DocumentOpsTest, EachImageTypeGoesToItsOwnViewerOrNamesTheMissingOne) {
  struct {
    int doc_type;
    const char* gif;
    const char* jpeg;
    const char* program;  // nullptr: nothing runs
    const char* screen;
  } cases[] = {
      {DOC_GIF, "gv", "jv", "gv", "\n"},
      {DOC_JPEG, "gv", "jv", "jv", "\n"},
      {DOC_GIF, "", "jv", nullptr, "No gif viewer\n\n"},
      {DOC_JPEG, "gv", "", nullptr, "No jpeg viewer\n\n"},
  };
  // The test supplies the wording of the message, so the screen text can be compared exactly.
  set_message(86, "No %s viewer");
  for (const auto& c : cases) {
    std::strcpy(settings.gif_viewer_cmd, c.gif);
    std::strcpy(settings.jpeg_viewer_cmd, c.jpeg);
    // Commands and screen text pile up over the rows, so both are emptied before the next case.
    viewer.commands.clear();
    con.clear();
    make_documents(1, c.doc_type);
    mark({1});
    view_documents(marks.data());
    if (c.program) {
      ASSERT_EQ(viewer.commands.size(), 1u) << c.doc_type;
      EXPECT_EQ(viewer.commands[0][0], c.program) << c.doc_type;
    } else {
      EXPECT_TRUE(viewer.commands.empty()) << c.doc_type;
    }
    EXPECT_EQ(con.text(), c.screen) << c.doc_type;
  }
}

TEST_F(DocumentOpsTest, AnUnknownTypeIsReportedAndCountsAsSeen) {
  make_documents(1, DOC_PLAIN);
  auto e = entries();
  // The document is stored as plain text first, and only then is the type in the index changed to
  // one that the operation does not accept.
  e[0].doc_type = 7;
  write_index(data("index.tbl"), e);
  set_message(80, "cannot %d");
  mark({1});
  view_documents(marks.data());
  // The number in the message is the entry number counted from 1, not the unknown type 7.
  EXPECT_NE(con.text().find("cannot 1\n"), std::string::npos);
  EXPECT_EQ(entries()[0].unread, 0);
}

// A command without %s gets the file name added as its last word. With %s the name takes that
// place, so "-q" still follows it.
TEST_F(DocumentOpsTest, PrintCommandLines) {
  struct {
    const char* command;
    std::vector<std::string> argv;
  } cases[] = {
      {"lpr", {"lpr", "@"}},
      {"lpr -P x %s -q", {"lpr", "-P", "x", "@", "-q"}},
  };
  for (const auto& c : cases) {
    make_documents(1, DOC_PLAIN);
    std::strcpy(settings.print_cmd, c.command);
    viewer.commands.clear();
    viewer.seen.clear();
    marks.assign(64, 0);
    mark({1});
    print_documents(marks.data());
    std::vector<std::string> expected = c.argv;
    // The "@" in the table stands for the temporary file, whose path depends on the test's home
    // directory.
    for (auto& word : expected)
      if (word == "@") word = home("tmp/plain.000");
    ASSERT_EQ(viewer.commands.size(), 1u);
    EXPECT_EQ(viewer.commands[0], expected) << c.command;
    EXPECT_EQ(viewer.seen[0], "body 1\r\n");
    EXPECT_TRUE(temp_files().empty());
  }
}

// An empty print command is found only after the temporary copy exists, so the copy still has to
// be removed.
TEST_F(DocumentOpsTest, PrintingWithoutACommandStartsNothing) {
  make_documents(1, DOC_PLAIN);
  settings.print_cmd[0] = '\0';
  set_message(52, "cannot run %s");
  mark({1});
  print_documents(marks.data());
  EXPECT_TRUE(viewer.commands.empty());
  // Two spaces are expected: one ends the message text, the other stands between the empty command
  // and the file name.
  EXPECT_NE(con.text().find("cannot run  " + home("tmp/plain.000")), std::string::npos);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(DocumentOpsTest, PrintingAnImageAsTextIsRefused) {
  make_documents(1, DOC_GIF);
  // Conversion to text is what makes the image unprintable here; the refusal names entry 1 and no
  // command runs.
  settings.flags |= OPT_HTML_TO_TEXT;
  set_message(80, "cannot %d");
  mark({1});
  print_documents(marks.data());
  EXPECT_TRUE(viewer.commands.empty());
  EXPECT_NE(con.text().find("cannot 1\n"), std::string::npos);
}

TEST_F(DocumentOpsTest, SaveToANewFileAndAppendAfterYes) {
  make_documents(1, DOC_PLAIN);
  // A name typed without a directory is looked up under local_dir, so out.txt ends up in the home
  // directory.
  std::strcpy(settings.local_dir, home().c_str());
  mark({1});
  con.type("out.txt\r");
  save_documents(marks.data());
  EXPECT_EQ(read_file(home("out.txt")), "body 1\r\n");

  set_message(83, "append to %s?");
  // The file now exists, so the name is followed by a question, and the y answers it. The second
  // copy goes behind the first.
  con.type("out.txt\ry");
  save_documents(marks.data());
  EXPECT_EQ(read_file(home("out.txt")), "body 1\r\nbody 1\r\n");
  EXPECT_NE(con.text().find("append to " + home("out.txt") + "?"), std::string::npos);

  // No asks for the name again, where Esc gives up.
  con.type("out.txt\rn\x1b");
  save_documents(marks.data());
  EXPECT_EQ(read_file(home("out.txt")), "body 1\r\nbody 1\r\n");
}

TEST_F(DocumentOpsTest, AnImageIsNotSavedOntoAnExistingFile) {
  make_documents(1, DOC_GIF);
  std::strcpy(settings.local_dir, home().c_str());
  write_file(home("old.gif"), "old");
  set_message(82, "cannot write there");
  mark({1});
  // After the refusal the prompt asks for a name again, so the Esc is needed to end the call.
  con.type("old.gif\r\x1b");
  save_documents(marks.data());
  EXPECT_EQ(read_file(home("old.gif")), "old");
  EXPECT_NE(con.text().find("\ncannot write there\n"), std::string::npos);

  con.type("new.gif\r");
  save_documents(marks.data());
  EXPECT_EQ(read_file(home("new.gif")), "body 1\n");  // images are copied as they are
}

// Both targets exist but cannot be appended to, and each brings the message and a new prompt.
TEST_F(DocumentOpsTest, ADirectoryOrAReadOnlyFileCannotTakeAText) {
  make_documents(1, DOC_PLAIN);
  std::strcpy(settings.local_dir, home().c_str());
  write_file(home("ro.txt"), "ro");
  ::chmod(home("ro.txt").c_str(), 0444);
  set_message(82, "cannot write there");
  mark({1});
  // Three answers in one call: the read-only file, the directory tmp, then Esc to give up.
  con.type("ro.txt\rtmp\r\x1b");
  save_documents(marks.data());
  EXPECT_EQ(read_file(home("ro.txt")), "ro");
  std::string screen = con.text();
  size_t first = screen.find("cannot write there");
  ASSERT_NE(first, std::string::npos);
  // Searching on from just behind the first hit proves that the message came twice, once per
  // refused name.
  EXPECT_NE(screen.find("cannot write there", first + 1), std::string::npos);
}

// Entry numbers count from 1 and file names from 0, so erasing entries 2 and 4 removes text0001
// and text0003. The neighbours must keep both their entry and their file.
TEST_F(DocumentOpsTest, EraseTwoAndFourOfFive) {
  make_documents(5, DOC_PLAIN);
  mark({2, 4});
  EXPECT_TRUE(erase_documents(marks.data()));
  EXPECT_EQ(titles(entries()), (std::vector<std::string>{"doc1", "doc3", "doc5"}));
  EXPECT_FALSE(path_exists(data("text0001.txt")));
  EXPECT_FALSE(path_exists(data("text0003.txt")));
  EXPECT_TRUE(path_exists(data("text0000.txt")));
  EXPECT_TRUE(path_exists(data("text0004.txt")));
  EXPECT_FALSE(path_exists(data("temp.000")));
  // The new index went over the old by a rename, never by a removal first.
  ASSERT_EQ(dsk.renamed.size(), 1u);
  EXPECT_EQ(dsk.renamed[0], data("temp.000") + " -> " + data("index.tbl"));
}

TEST_F(DocumentOpsTest, EraseNotConfirmedChangesNothing) {
  make_documents(3, DOC_PLAIN);
  settings.flags |= OPT_ASK_DELETE;
  set_message(68, "erase %d?");
  set_message(71, "cancelled");
  mark({1, 2});
  con.type("n");
  std::string before = read_file(data("index.tbl"));
  EXPECT_FALSE(erase_documents(marks.data()));
  EXPECT_EQ(read_file(data("index.tbl")), before);
  EXPECT_TRUE(path_exists(data("text0000.txt")));
  // The question counts the marked entries, here 2 of 3. The <53> is message 53, for which this
  // test sets no wording.
  EXPECT_NE(con.text().find("erase 2?<53>n\n\ncancelled\n"), std::string::npos);
}

TEST_F(DocumentOpsTest, EraseEverythingLeavesAnEmptyIndex) {
  make_documents(3, DOC_PLAIN);
  mark({1, 2, 3});
  EXPECT_TRUE(erase_documents(marks.data()));
  EXPECT_TRUE(path_exists(data("index.tbl")));
  // The index remains as a file of zero bytes, so it can still be opened when no entries are left.
  EXPECT_EQ(file_size(data("index.tbl").c_str()), 0u);
}

TEST_F(DocumentOpsTest, EraseDropsAPartialTailAndAMissingDocument) {
  make_documents(4, DOC_PLAIN);
  // The 100 extra bytes are less than one record of 242, so they form no entry and must not be
  // copied to the new index.
  write_file(data("index.tbl"), read_file(data("index.tbl")) + std::string(100, 'z'));
  remove_file(data("text0001.txt").c_str());
  mark({2});
  EXPECT_TRUE(erase_documents(marks.data()));
  // Four records less one leave 3 * 242 = 726 bytes; the tail is gone. The missing document of
  // entry 2 does not stop its entry from being erased.
  EXPECT_EQ(file_size(data("index.tbl").c_str()), 3u * 242u);
  EXPECT_EQ(titles(entries()), (std::vector<std::string>{"doc1", "doc3", "doc4"}));
}

// The loop writes 32768 entries but there are only 32767 marks. The last entry, d32767, has no
// mark to look up and must be copied unread from the array, which leaves d1 to d32767.
TEST_F(DocumentOpsTest, EraseKeepsEntriesBeyondTheCountAndTheMarks) {
  // One entry more than a count can hold: the marks end with the count.
  std::string bytes;
  for (int k = 0; k <= 32767; ++k)
    bytes += encoded_entry(test_entry("d" + std::to_string(k), DOC_PLAIN));
  write_file(data("index.tbl"), bytes);
  std::vector<char> all(32767, 0);
  all[0] = MARK;
  EXPECT_TRUE(erase_documents(all.data()));
  auto left = entries();
  ASSERT_EQ(left.size(), 32767u);
  EXPECT_STREQ(left.front().title, "d1");
  EXPECT_STREQ(left.back().title, "d32767");
}

// The data drive is full and every other answer names no directory here.
class full_data_drive : public fake_disk {
 public:
  explicit full_data_drive(std::string data) : data_(std::move(data)) {}
  // Finding the prefix at position 0 means that the path lies in the data directory, which reports
  // 0 bytes. Other paths report 1 << 30 bytes, so any other answer passes the space check.
  bool free_space(const char* path, uint32_t& bytes) override {
    bytes = std::string(path).rfind(data_, 0) == 0 ? 0 : 1u << 30;
    return true;
  }
  std::string data_;
};

TEST_F(DocumentOpsTest, EraseOnAFullDriveAsksForAnotherAndADosDriveFailsCleanly) {
  make_documents(3, DOC_PLAIN);
  full_data_drive drive(data());
  sys().disk = &drive;
  set_message(39, "drive?");
  mark({2});
  std::string before = read_file(data("index.tbl"));
  // The single letter q becomes q:/, where the new index cannot be created. The erase then fails
  // before the old index or a document is touched.
  con.type("q\r");
  EXPECT_FALSE(erase_documents(marks.data()));
  EXPECT_EQ(read_file(data("index.tbl")), before);
  EXPECT_TRUE(path_exists(data("text0001.txt")));
  std::string screen = con.text();
  EXPECT_NE(screen.find("drive?q"), std::string::npos);
  EXPECT_NE(screen.find("File Error: Can't create < q:/temp.000 >"), std::string::npos);
  // Guards against a directory literally named "q:" being made in the working directory.
  EXPECT_FALSE(path_exists("q:"));
}

TEST_F(DocumentOpsTest, EscAtTheDrivePromptChangesNothing) {
  make_documents(3, DOC_PLAIN);
  // No space is reported for any path, so erasing has to ask for a drive, and Esc there must
  // cancel the whole operation.
  dsk.free_bytes = 0;
  mark({2});
  std::string before = read_file(data("index.tbl"));
  con.type("\x1b");
  EXPECT_FALSE(erase_documents(marks.data()));
  EXPECT_EQ(read_file(data("index.tbl")), before);
  EXPECT_TRUE(path_exists(data("text0001.txt")));
}

// One letter gets a colon and a separator, "c:" just a separator, and longer answers are taken as
// directories. A separator already typed, as in "/var/tmp/", is not doubled, and an empty answer
// asks again.
TEST_F(DocumentOpsTest, AskTempDrive) {
  struct {
    std::string keys;
    bool result;
    std::string path;
  } cases[] = {
      {"a\r", true, std::string("a:") + DIR_SEP},  // a DOS drive, which fails cleanly
      {"c:\r", true, std::string("c:") + DIR_SEP},
      {"\rd\r", true, std::string("d:") + DIR_SEP},
      {"ab\r", true, std::string("ab") + DIR_SEP},  // anything else is a directory
      {"/t\r", true, "/t/"},
      {"/var/tmp/\r", true, "/var/tmp/"},
      {"\x1b", false, "unchanged"},
  };
  for (const auto& c : cases) {
    // The preset text shows that Esc leaves the caller's buffer as it was.
    char path[PATH_SIZE] = "unchanged";
    con.type(c.keys);
    EXPECT_EQ(ask_temp_drive(path), c.result) << c.keys;
    EXPECT_EQ(std::string(path), c.path) << c.keys;
    EXPECT_TRUE(con.keys.empty()) << c.keys;  // nothing typed is left for a menu
  }
}

TEST_F(DocumentOpsTest, EraseBuildsTheIndexInTheDirectoryTyped) {
  make_documents(3, DOC_PLAIN);
  full_data_drive drive(data());
  sys().disk = &drive;
  std::string elsewhere = root / "elsewhere";
  // The directory has to exist beforehand, as the answer at the prompt only names a place for the
  // temporary index.
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  mark({2});
  con.type(elsewhere + "\r");
  EXPECT_TRUE(erase_documents(marks.data()));
  // Puts the ordinary disk back before the index is counted, since the local drive object is only
  // meant for the erase.
  sys().disk = &dsk;
  // The count is read from the data directory: the index built elsewhere has been brought home,
  // and its temporary file there is gone.
  EXPECT_EQ(index_count(), 2);
  EXPECT_FALSE(path_exists(data("text0001.txt")));
  EXPECT_FALSE(path_exists(elsewhere + "/temp.000"));
  EXPECT_TRUE(con.keys.empty());
}

// A crash between writing the new index and putting it in place.
class rename_crashes : public fake_disk {
 public:
  // Only the rename is refused. Writing the new index works as usual, so the operation fails at
  // its last step before the documents go.
  bool rename(const char*, const char*) override { return false; }
};

TEST_F(DocumentOpsTest, ACrashBeforeTheRenameLeavesTheOldIndexAndEveryFile) {
  make_documents(3, DOC_PLAIN);
  rename_crashes crash;
  sys().disk = &crash;
  std::string before = read_file(data("index.tbl"));
  mark({1, 3});
  EXPECT_FALSE(erase_documents(marks.data()));
  sys().disk = &dsk;
  EXPECT_EQ(read_file(data("index.tbl")), before);
  // Documents may be deleted only once the new index is in place. Entries 1 and 3 were marked, and
  // their files must survive because the old index still names them.
  for (const char* name : {"text0000.txt", "text0001.txt", "text0002.txt"})
    EXPECT_TRUE(path_exists(data(name))) << name;
  // A temporary index left by an earlier crash is no obstacle either.
  write_file(data("temp.000"), "left over");
  // The same marks are still right, as the failed try changed no entry.
  EXPECT_TRUE(erase_documents(marks.data()));
  EXPECT_EQ(titles(entries()), std::vector<std::string>{"doc2"});
  // The stale file is neither reused nor overwritten, so the new index was built under another
  // name.
  EXPECT_EQ(read_file(data("temp.000")), "left over");
}

// Adds a second data directory to the fixture. At the directory prompt a space steps to the next
// one and Enter accepts it, so " \r" chooses second.
class MoveTest : public DocumentOpsTest {
 protected:
  void SetUp() override {
    DocumentOpsTest::SetUp();
    second = add_data_dir("second");
  }
  std::vector<index_entry> second_entries() { return read_index(second + "index.tbl"); }
  std::string second;
};

// With text0000 and text0002 taken in the target, doc3 gets text0001 and doc5 gets text0003. The
// moved entries follow "old", so they are found at positions 1 and 2.
TEST_F(MoveTest, MovesThreeAndFiveWithTheLowestFreeNames) {
  make_documents(5);
  write_file(second + "text0000.htm", "already there");
  write_file(second + "text0002.htm", "already there");
  write_index(second + "index.tbl", {test_entry("old")});
  mark({3, 5});
  con.type(" \r");
  EXPECT_TRUE(move_documents(marks.data()));
  EXPECT_EQ(titles(entries()), (std::vector<std::string>{"doc1", "doc2", "doc4"}));
  auto moved = second_entries();
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_STREQ(moved[1].title, "doc3");
  EXPECT_STREQ(moved[1].file_name, "text0001.htm");
  EXPECT_STREQ(moved[2].title, "doc5");
  EXPECT_STREQ(moved[2].file_name, "text0003.htm");
  // Moving is not viewing: the unread mark, address, size and date go along unchanged, and only
  // the file name is new.
  EXPECT_EQ(moved[1].unread, UNREAD_MARK);
  EXPECT_STREQ(moved[1].url, "http://h/doc3");
  EXPECT_EQ(moved[1].size, 1234u);
  EXPECT_EQ(moved[1].date.year, 1997);
  // The copy keeps the bare LF line ends, unlike the text given to a viewer.
  EXPECT_EQ(read_file(second + "text0001.htm"), PAGE);
  EXPECT_FALSE(path_exists(data("text0002.htm")));
  EXPECT_FALSE(path_exists(data("text0004.htm")));
  EXPECT_TRUE(path_exists(data("text0003.htm")));
}

TEST_F(MoveTest, TheCurrentDirectoryOrEscChangesNothing) {
  // With two directories, two spaces lead back to the current one, which counts as no move just
  // like Enter at once. Esc gives up even with the other directory showing.
  for (const char* keys : {"\r", "  \r", " \x1b"}) {
    make_documents(3);
    std::string before = read_file(data("index.tbl"));
    marks.assign(64, 0);
    mark({1});
    con.type(keys);
    EXPECT_FALSE(move_documents(marks.data())) << keys;
    EXPECT_EQ(read_file(data("index.tbl")), before);
    // The target index must not even be created when nothing is moved.
    EXPECT_FALSE(path_exists(second + "index.tbl"));
  }
}

TEST_F(MoveTest, AFailedCopyStopsTheMoveAndLosesNothing) {
  make_documents(4);
  remove_file(data("text0002.htm").c_str());  // the document of entry 3
  mark({1, 3, 4});
  con.type(" \r");
  // One finished entry is enough for a true result. The move stops at entry 3, so entry 4 is not
  // tried although its file exists.
  EXPECT_TRUE(move_documents(marks.data()));
  // Entry 1 went over; 3 (whose file is missing) and 4 stay where they were.
  EXPECT_EQ(titles(entries()), (std::vector<std::string>{"doc2", "doc3", "doc4"}));
  EXPECT_EQ(titles(second_entries()), std::vector<std::string>{"doc1"});
  EXPECT_FALSE(path_exists(data("text0000.htm")));
  EXPECT_TRUE(path_exists(second + "text0000.htm"));
  EXPECT_TRUE(path_exists(data("text0003.htm")));
  EXPECT_NE(con.text().find("File Error: Can't open < " + data("text0002.htm") + " >"),
            std::string::npos);
}

TEST_F(MoveTest, ATargetThatCannotBeWrittenChangesNothing) {
  make_documents(2);
  // A directory under the index's name makes opening it for append fail, whatever rights the test
  // runs with.
  std::filesystem::create_directories(second + "index.tbl");  // not a file
  std::string before = read_file(data("index.tbl"));
  mark({1});
  con.type(" \r");
  EXPECT_FALSE(move_documents(marks.data()));
  EXPECT_EQ(read_file(data("index.tbl")), before);
  EXPECT_TRUE(path_exists(data("text0000.htm")));
  EXPECT_NE(con.text().find("File Error: Can't append < " + second + "index.tbl >"),
            std::string::npos);
}

TEST_F(MoveTest, AFullDiskChangesNothing) {
  make_documents(2);
  // The space check must refuse the move as a whole: neither of the two documents goes, and no
  // index appears in the target.
  dsk.free_bytes = 1000;
  std::string before = read_file(data("index.tbl"));
  mark({1, 2});
  con.type(" \r");
  EXPECT_FALSE(move_documents(marks.data()));
  EXPECT_EQ(read_file(data("index.tbl")), before);
  EXPECT_FALSE(path_exists(second + "index.tbl"));
  EXPECT_TRUE(path_exists(data("text0000.htm")));
}

// By the time the rename fails, the document and its entry are already in the second directory.
// Both must be taken back, or the document would be listed in two places.
TEST_F(MoveTest, ACrashBeforeTheRenameTakesTheCopiesBack) {
  make_documents(2);
  write_index(second + "index.tbl", {test_entry("old")});
  rename_crashes crash;
  sys().disk = &crash;
  std::string before = read_file(data("index.tbl"));
  mark({1});
  con.type(" \r");
  EXPECT_FALSE(move_documents(marks.data()));
  sys().disk = &dsk;
  EXPECT_EQ(read_file(data("index.tbl")), before);
  EXPECT_TRUE(path_exists(data("text0000.htm")));
  EXPECT_EQ(titles(second_entries()), std::vector<std::string>{"old"});
  // One record of 242 bytes is left, so the added entry was cut off again and "old" was not
  // disturbed.
  EXPECT_EQ(file_size((second + "index.tbl").c_str()), 242u);
  EXPECT_FALSE(path_exists(second + "text0000.htm"));
}

TEST_F(MoveTest, APartialTailInTheTargetIndexIsCutBeforeAppending) {
  make_documents(1);
  // The target holds 242 + 7 bytes. Appending at 249 would put the new record out of step, and
  // reading would take "partial" for its first bytes.
  write_file(second + "index.tbl", encoded_entry(test_entry("old")) + "partial");
  mark({1});
  con.type(" \r");
  EXPECT_TRUE(move_documents(marks.data()));
  EXPECT_EQ(titles(second_entries()), (std::vector<std::string>{"old", "doc1"}));
  // Two whole records, 2 * 242 bytes: the new one starts exactly where the tail was cut.
  EXPECT_EQ(file_size((second + "index.tbl").c_str()), 484u);
}

}  // namespace
}  // namespace velk
