#pragma once
// Rows handed from the thread that reads a table to the one that writes it,
// in batches: a few batches go round (filled by the reader, emptied by the
// writer, given back), so reading and writing overlap while memory stays at
// those few batches. The values are copied into a batch's own fields, which
// keep their buffers from one round to the next.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "access/table_source.h"

namespace kx::access {

class RowChannel {
 public:
  struct Batch {
    std::vector<std::vector<Field>> rows;  // the first `count` hold rows
    std::size_t count = 0;
  };
  // Thrown to the reader by put() once the writer has given up.
  struct Cancelled {};

  RowChannel(std::size_t rowsPerBatch, std::size_t batches);
  RowChannel(const RowChannel&) = delete;
  RowChannel& operator=(const RowChannel&) = delete;

  // Reader: copies a row into the batch being filled, handing it over when
  // full (waiting for an empty one). Throws Cancelled after cancel().
  void put(const std::vector<Field>& row);
  // Reader, once at the end: hands over the rows still held, then the end
  // with the reading's failure (none: the table was read whole).
  void finish(std::exception_ptr failure);

  // Writer: the next full batch in the order read; nothing at the end.
  Batch* next();
  // Writer: a batch written, to be filled again.
  void giveBack(Batch* batch);
  // Writer: the reading's failure, once next() has said the end.
  std::exception_ptr failure() const;
  // Writer: no more rows are wanted; the reader stops before its next batch.
  void cancel();

 private:
  void handOverLocked();  // the batch being filled, to the writer; m_mutex held

  std::vector<Batch> m_batches;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Batch*> m_empty;
  std::deque<Batch*> m_full;
  Batch* m_filling = nullptr;  // the reader's own, outside both queues
  bool m_ended = false;
  bool m_cancelled = false;
  std::exception_ptr m_failure;
};

}  // namespace kx::access
