// Advisory locks between velk processes that share a home directory.
#pragma once

namespace velk {

// How long acquire waits: VELK_LOCK_WAIT_MS when set, else 10 seconds.
int lock_wait_ms();

/// The lock of one lock file, held for one short operation and released on
/// destruction. Taking a lock this process already holds nests.
class file_lock {
 public:
  file_lock() = default;
  ~file_lock() { release(); }
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

  // Creates the lock file path and takes its lock, waiting a bounded time
  // (lock_wait_ms) for another process to let go; false when it did not.
  // When the lock file cannot be made, nothing is held and the result is
  // true: the guarded files there cannot be written either, which the
  // operation reports itself. The file is removed again on release.
  // A wait_ms of 0 only tries.
  bool acquire(const char* path, int wait_ms);
  bool acquire(const char* path) { return acquire(path, lock_wait_ms()); }
  void release();
  bool held() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};


// Slows the steps of the operations that must survive a kill or meet another
// run, for the tests that make them meet: VELK_TEST_STEP_MS milliseconds a step when set, else
// none.
void test_step_pause();

}  // namespace velk
