/*
 * Carries rows from a reader thread to a writer thread in a fixed ring of batches. The batches
 * move between the empty and full queues under m_mutex, and m_changed wakes both sides. Only the
 * reader touches m_filling outside the lock, so put and finish must come from one thread.
 */
#include "row_channel.h"

namespace kx::access {

// At least two batches with at least one row each, so reading and writing can overlap and put
// always has room.
RowChannel::RowChannel(std::size_t rowsPerBatch, std::size_t batches) : m_batches(batches < 2 ? 2 : batches) {
  for (Batch& batch : m_batches) {
    batch.rows.resize(rowsPerBatch < 1 ? 1 : rowsPerBatch);
    m_empty.push_back(&batch);
  }
}

void RowChannel::put(const std::vector<Field>& row) {
  if (!m_filling) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_cancelled || !m_empty.empty(); });
    if (m_cancelled) throw Cancelled{};
    m_filling = m_empty.front();
    m_empty.pop_front();
    m_filling->count = 0;
  }
  m_filling->rows[m_filling->count++] = row;  // the fields' buffers are reused
  if (m_filling->count == m_filling->rows.size()) {
    std::lock_guard lock(m_mutex);
    handOverLocked();
  }
}

void RowChannel::handOverLocked() {
  // A batch with no rows goes back to the empty queue, so next never yields an empty batch.
  if (m_filling && m_filling->count > 0)
    m_full.push_back(m_filling);
  else if (m_filling)
    m_empty.push_back(m_filling);
  m_filling = nullptr;
  m_changed.notify_all();
}

void RowChannel::finish(std::exception_ptr failure) {
  std::lock_guard lock(m_mutex);
  handOverLocked();
  m_failure = std::move(failure);
  m_ended = true;
  m_changed.notify_all();
}

RowChannel::Batch* RowChannel::next() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return m_ended || !m_full.empty(); });
  if (m_full.empty()) return nullptr;
  Batch* batch = m_full.front();
  m_full.pop_front();
  return batch;
}

void RowChannel::giveBack(Batch* batch) {
  std::lock_guard lock(m_mutex);
  batch->count = 0;
  m_empty.push_back(batch);
  m_changed.notify_all();
}

std::exception_ptr RowChannel::failure() const {
  return m_failure;  // written before m_ended, which next() read under the lock
}

void RowChannel::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  m_changed.notify_all();
}

}  // namespace kx::access
