// The intent record: what a run killed at each point of an erase, move or
// sort leaves, and what the next run makes of it.
#include "index/intent_record.h"

#include <sys/wait.h>
#include <unistd.h>

#include "index/index_lock.h"
#include "index/index_test_support.h"

namespace velk {
namespace {

// Writes by hand the record and files that a killed run would leave, then calls intent_recover, or
// an operation that takes the lock, and compares what is left in the directories. The fixture
// gives the current directory three documents, indexed as a, b and c, and adds a second directory
// to serve as the target of moves. What the tests expect turns on whether a whole commit line
// follows the begun line. The last test leaves records aside and checks how the file lock waits
// and nests.
class IntentRecordTest : public velk_test {
 protected:
  void SetUp() override {
    velk_test::SetUp();
    second = add_data_dir("second");
    for (const char* name : {"text0000.htm", "text0001.htm", "text0002.htm"})
      write_file(data(name), name);
    write_index(
        data("index.tbl"),
        {named("a", "text0000.htm"), named("b", "text0001.htm"), named("c", "text0002.htm")});
  }
  // The file name matters here, unlike in the sort tests: undoing a move reads it from the
  // appended entries to find the copies to delete.
  static index_entry named(const std::string& title, const std::string& file) {
    index_entry e = test_entry(title);
    std::strcpy(e.file_name, file.c_str());
    return e;
  }
  void record(const std::string& text) { write_file(data("intent.rec"), text); }
  std::vector<std::string> here() { return titles(read_index(data("index.tbl"))); }
  std::string second;
};

// Without a commit line the record's committed stays -1, so recovery takes the undo path. For an
// erase that only drops the new index, as neither the old index nor a document has been touched
// yet.
TEST_F(IntentRecordTest, AnEraseBeforeItsCommitIsUndone) {
  write_index(data("temp.000"), {named("c", "text0002.htm")});
  record("op erase\ntemp " + data("temp.000") + "\nfile text0000.htm\nfile text0001.htm\nbegun\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::undone);
  EXPECT_EQ(here(), (std::vector<std::string>{"a", "b", "c"}));
  for (const char* name : {"text0000.htm", "text0001.htm", "text0002.htm"})
    EXPECT_TRUE(path_exists(data(name)));
  EXPECT_FALSE(path_exists(data("temp.000")));
  EXPECT_FALSE(path_exists(data("intent.rec")));
}

TEST_F(IntentRecordTest, ACommittedEraseIsFinishedFromWhereverItStopped) {
  std::string head = "op erase\ntemp " + data("temp.000") +
                     "\nfile text0000.htm\nfile text0001.htm\nbegun\n";
  // Killed before the rename.
  write_index(data("temp.000"), {named("c", "text0002.htm")});
  record(head + "commit 2\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::done);
  EXPECT_EQ(here(), std::vector<std::string>{"c"});
  EXPECT_FALSE(path_exists(data("text0000.htm")));
  EXPECT_FALSE(path_exists(data("text0001.htm")));
  EXPECT_TRUE(path_exists(data("text0002.htm")));
  // Killed after the rename and the first deletion: the rest goes.
  write_file(data("text0001.htm"), "x");
  // The first recovery renamed temp.000 away, so this one skips the index and goes straight to the
  // deletions. text0000.htm is already gone, which is passed over without an error.
  record(head + "commit 2\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::done);
  EXPECT_EQ(here(), std::vector<std::string>{"c"});
  EXPECT_FALSE(path_exists(data("text0001.htm")));
  EXPECT_FALSE(path_exists(data("intent.rec")));
}

TEST_F(IntentRecordTest, ARecordCutShortChangesNothing) {
  write_file(data("temp.000"), "");
  // The first two texts lack the begun line, so the whole record is discarded and there is nothing
  // to act on. The third has it, but its commit line has no line end and is ignored, so the erase
  // is undone.
  for (std::string text : {std::string(""),
                           "op erase\ntemp " + data("temp.000") + "\nfile text0000.htm\n",
                           "op erase\ntemp " + data("temp.000") + "\nbegun\ncommit 1"}) {
    record(text);
    EXPECT_NE(intent_recover(current_data_dir), intent_outcome::done) << text;
    EXPECT_EQ(here(), (std::vector<std::string>{"a", "b", "c"})) << text;
    EXPECT_TRUE(path_exists(data("text0000.htm")));
    EXPECT_FALSE(path_exists(data("intent.rec")));
  }
}

TEST_F(IntentRecordTest, AMoveBeforeItsCommitTakesItsCopiesBack) {
  write_index(second + "index.tbl", {named("old", "text0000.htm")});
  write_file(second + "text0000.htm", "theirs");
  // Two entries appended (the second only in part) and one copy made.
  std::string target_index = read_file(second + "index.tbl") +
                             encoded_entry(named("a", "text0001.htm")) +
                             encoded_entry(named("b", "text0002.htm")).substr(0, 100);
  write_file(second + "index.tbl", target_index);
  write_file(second + "text0001.htm", "copy of a");
  // The target's index held one entry of 242 bytes before the move. Undoing starts reading there,
  // deletes text0001.htm for the one whole entry, stops at the 100 bytes of the next and cuts the
  // file back to 242. The target's own text0000.htm is named only before that point, so it stays.
  record("op move\ntemp " + data("temp.000") + "\ntarget " + second +
         "\nsize 242\nfile text0000.htm\nfile text0001.htm\nbegun\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::undone);
  EXPECT_EQ(titles(read_index(second + "index.tbl")), std::vector<std::string>{"old"});
  EXPECT_EQ(read_file(second + "index.tbl").size(), 242u);
  EXPECT_EQ(read_file(second + "text0000.htm"), "theirs");
  EXPECT_FALSE(path_exists(second + "text0001.htm"));
  EXPECT_EQ(here(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(IntentRecordTest, AMoveIntoADirectoryWithoutAnIndexLeavesNoneWhenUndone) {
  write_file(second + "index.tbl", encoded_entry(named("a", "text0000.htm")));
  write_file(second + "text0000.htm", "copy");
  // A size of -1 means the target had no index: its entries are read from offset 0, and the file
  // is then removed, not cut to zero length.
  record("op move\ntemp " + data("temp.000") + "\ntarget " + second +
         "\nsize -1\nfile text0000.htm\nbegun\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::undone);
  EXPECT_FALSE(path_exists(second + "index.tbl"));
  EXPECT_FALSE(path_exists(second + "text0000.htm"));
}

TEST_F(IntentRecordTest, ACommittedMoveDeletesOnlyTheSourcesItCarried) {
  write_index(data("temp.000"), {named("b", "text0001.htm"), named("c", "text0002.htm")});
  // Two files are listed but the commit counts one, so only the first is deleted. Nothing in the
  // target is undone after a commit.
  record("op move\ntemp " + data("temp.000") + "\ntarget " + second +
         "\nsize -1\nfile text0000.htm\nfile text0001.htm\nbegun\ncommit 1\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::done);
  EXPECT_EQ(here(), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(path_exists(data("text0000.htm")));
  EXPECT_TRUE(path_exists(data("text0001.htm")));
}

TEST_F(IntentRecordTest, NamesOutsideTheDirectoryAreNeverDeleted) {
  write_file(home("precious"), "keep");
  write_index(data("temp.000"), {});
  // A name containing a directory separator is skipped, yet the operation still counts as done.
  record("op erase\ntemp " + data("temp.000") + "\nfile ../precious\nbegun\ncommit 1\n");
  EXPECT_EQ(intent_recover(current_data_dir), intent_outcome::done);
  EXPECT_EQ(read_file(home("precious")), "keep");
}

TEST_F(IntentRecordTest, TakingTheLockSettlesTheDirectoryFirst) {
  write_index(data("temp.000"), {named("c", "text0002.htm")});
  // A sort deletes no documents, so it commits with 0. That is still a commit, since only a
  // negative count means there was none.
  record("op sort\ntemp " + data("temp.000") + "\nbegun\ncommit 0\n");
  {
    index_lock lock;
    ASSERT_TRUE(lock.take(current_data_dir));
    EXPECT_EQ(here(), std::vector<std::string>{"c"});
    EXPECT_TRUE(path_exists(data("index.lck")));
  }
  EXPECT_FALSE(path_exists(data("index.lck")));
}

// A move killed half way reached into its target: the target's next
// operation (here a retrieval's append) first undoes it, then goes on.
TEST_F(IntentRecordTest, AnInterruptedMoveIsSettledBeforeItsTargetChanges) {
  write_index(second + "index.tbl", {named("old", "text0000.htm")});
  write_file(second + "index.tbl",
             read_file(second + "index.tbl") + encoded_entry(named("a", "text0001.htm")));
  write_file(second + "text0001.htm", "copy of a");
  record("op move\ntemp " + data("temp.000") + "\ntarget " + second +
         "\nsize 242\nfile text0000.htm\nbegun\n");
  // Built before current_data_dir changes, so it names the record in the move's source directory.
  std::string intent = data("intent.rec");
  current_data_dir = data_dirs[1];
  ASSERT_TRUE(index_append(named("new", "text0002.htm")));
  // The order matters: had "new" been appended before the move was undone, cutting the index back
  // to 242 bytes would have taken it away along with "a".
  EXPECT_EQ(titles(read_index(second + "index.tbl")), (std::vector<std::string>{"old", "new"}));
  EXPECT_FALSE(path_exists(second + "text0001.htm"));
  EXPECT_FALSE(path_exists(intent));
}

TEST_F(IntentRecordTest, ALockHeldByAnotherProcessIsBusyAfterTheWait) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child sends a byte once it has asked for the lock, so the parent's first attempt cannot
  // come too early. It then holds on for 600 ms: longer than the first wait of 100 ms, well within
  // the second of 5000.
  pid_t child = fork();
  if (child == 0) {
    file_lock held;
    held.acquire(data("index.lck").c_str(), 0);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    usleep(600 * 1000);
    // Leaves without running the exit handlers and destructors copied from the parent, so the lock
    // is freed by the end of the process itself.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  file_lock mine;
  EXPECT_FALSE(mine.acquire(data("index.lck").c_str(), 100));
  // Once it lets go the lock is free again, and nests within this process.
  EXPECT_TRUE(mine.acquire(data("index.lck").c_str(), 5000));
  file_lock again;
  EXPECT_TRUE(again.acquire(data("index.lck").c_str(), 0));
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace velk
