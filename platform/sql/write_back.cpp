/*
 * Asks the system to start writing out the part of a database file that has grown since the last
 * ask, on a background thread. The constructor opens the file, records its present end and starts
 * the thread only when the file opened; ask() sets a flag under the mutex and wakes the thread,
 * which runs writeOutGrowth outside the lock. Flag, end flag and wake-up share one mutex.
 */
#include "write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::sql {

void WriteBack::startWriteOut(int fd, off_t from, off_t length) {
  ::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
}

WriteBack::WriteBack(const std::string& file, StartWriteOut start) : m_start(std::move(start)) {
  m_fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (m_fd >= 0 && ::fstat(m_fd, &st) != 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  // With no file, st stays zeroed and the end is 0; after construction only the worker thread
  // reads or writes m_writtenTo, so it needs no lock.
  m_writtenTo = st.st_size;
  if (m_fd >= 0) m_thread = std::thread([this] { work(); });
}

WriteBack::~WriteBack() {
  if (m_thread.joinable()) {
    {
      std::lock_guard lock(m_mutex);
      m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  if (m_fd >= 0) ::close(m_fd);
}

void WriteBack::ask() {
  if (m_fd < 0) return;
  {
    std::lock_guard lock(m_mutex);
    m_asked = true;
  }
  m_wake.notify_one();
}

void WriteBack::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_asked || m_ending; });
    // A pending ask is handled before an end request, so the last write-out asked for still
    // starts.
    if (!m_asked) return;
    m_asked = false;
    lock.unlock();
    writeOutGrowth();
    lock.lock();
  }
}

void WriteBack::writeOutGrowth() {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return;
  // A file that shrank (a rollback of pages added) grows from there again.
  if (st.st_size > m_writtenTo) m_start(m_fd, m_writtenTo, st.st_size - m_writtenTo);
  m_writtenTo = st.st_size;
}

}  // namespace kx::sql
