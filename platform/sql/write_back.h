#pragma once
// Early write-back of a database file whose commits do not wait for the
// disk: after each commit the system is asked, on a thread of its own, to
// start writing out the part of the file the commits have added to it since
// it was asked last, so that the one flush at the end of the work finds
// little left to write. Pages rewritten in place are left to that flush: they
// are often rewritten again by the next statement, and each early write of
// them would be one more write of the same page. Only a hint: it never fails,
// never waits for the disk on the caller's thread and never stands for that
// flush.

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kx::sql {

class WriteBack {
 public:
  // Starts the write-out of `length` bytes of the open file from `from`; its
  // outcome does not matter.
  using StartWriteOut = std::function<void(int fd, off_t from, off_t length)>;

  // The system's own: start writing the changed pages of that part of the
  // file, without waiting for any of it.
  static void startWriteOut(int fd, off_t from, off_t length);

  // Watches the file from its present end on; without a file it can open,
  // asking does nothing.
  WriteBack(const std::string& file, StartWriteOut start);
  // Ends the thread after the write-out asked for last has started.
  ~WriteBack();
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;

  // Asks for a write-out of what the file has grown by. Returns at once:
  // asks that come while one runs make one more after it.
  void ask();

 private:
  void work();
  void writeOutGrowth();

  int m_fd = -1;
  off_t m_writtenTo = 0;  // the file's end when the write-out was last started
  StartWriteOut m_start;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_asked = false;
  bool m_ending = false;
  std::thread m_thread;
};

}  // namespace kx::sql
