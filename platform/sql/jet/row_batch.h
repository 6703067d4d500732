#pragma once
// A batch of rows packed into one value, for the row-by-row copy: the
// writer packs the rows it has queued, binds the batch as one parameter of
// "INSERT INTO t (...) SELECT c0, c1, ... FROM kx_rows(?)", and the
// extension's kx_rows table hands the rows back with their values and types
// as they were packed. The driver compiles an insert again at every
// execution; one insert per batch spreads that over hundreds of rows.
//
// Layout, in this machine's byte order (writer and reader share a process):
// the number of fields per row (uint32), then each row's fields in order,
// each a tag byte and its value: nothing for NULL, 8 bytes for an integer
// (int64) or a real (double), a length (uint32) and the bytes for text and
// for a blob.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kx::sql::rowbatch {

// The most fields a row of a batch may have (the columns kx_rows declares).
inline constexpr std::size_t kMostFields = 256;

enum class Tag : unsigned char { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

inline void startBatch(std::string& out, std::uint32_t fields) {
  out.clear();
  out.append(reinterpret_cast<const char*>(&fields), sizeof fields);
}
inline void putNull(std::string& out) { out.push_back(static_cast<char>(Tag::Null)); }
inline void putInteger(std::string& out, std::int64_t value) {
  out.push_back(static_cast<char>(Tag::Integer));
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
inline void putReal(std::string& out, double value) {
  out.push_back(static_cast<char>(Tag::Real));
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
inline void putBytes(std::string& out, Tag tag, std::string_view bytes) {
  const auto length = static_cast<std::uint32_t>(bytes.size());
  out.push_back(static_cast<char>(tag));
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out.append(bytes.data(), bytes.size());
}
inline void putText(std::string& out, std::string_view text) { putBytes(out, Tag::Text, text); }
inline void putBlob(std::string& out, std::string_view bytes) { putBytes(out, Tag::Blob, bytes); }

// One field as read back; text (the bytes of a text or a blob) points into
// the batch.
struct Field {
  Tag tag = Tag::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Reads the batch a row at a time; a batch cut short or with an unknown
// tag reads as malformed, never past its end.
class Reader {
 public:
  explicit Reader(std::string_view batch) : m_batch(batch) {
    std::uint32_t fields = 0;
    if (batch.size() < sizeof fields) {
      m_malformed = true;
      return;
    }
    std::memcpy(&fields, batch.data(), sizeof fields);
    m_fields = fields;
    m_at = sizeof fields;
    if (m_fields == 0 || m_fields > kMostFields) m_malformed = true;
  }

  std::size_t fields() const { return m_fields; }
  bool malformed() const { return m_malformed; }
  bool atEnd() const { return m_malformed || m_at >= m_batch.size(); }

  // Reads the next row into row[0..fields()); false at the end or when malformed.
  bool next(Field* row) {
    if (atEnd()) return false;
    for (std::size_t i = 0; i < m_fields; ++i)
      if (!read(row[i])) {
        m_malformed = true;
        return false;
      }
    return true;
  }

 private:
  bool read(Field& f) {
    if (m_at >= m_batch.size()) return false;
    f = {};
    f.tag = static_cast<Tag>(m_batch[m_at++]);
    switch (f.tag) {
      case Tag::Null:
        return true;
      case Tag::Integer:
        return take(&f.integer, sizeof f.integer);
      case Tag::Real:
        return take(&f.real, sizeof f.real);
      case Tag::Text:
      case Tag::Blob: {
        std::uint32_t length = 0;
        if (!take(&length, sizeof length) || m_batch.size() - m_at < length) return false;
        f.text = m_batch.substr(m_at, length);
        m_at += length;
        return true;
      }
    }
    return false;
  }
  bool take(void* to, std::size_t size) {
    if (m_batch.size() - m_at < size) return false;
    std::memcpy(to, m_batch.data() + m_at, size);
    m_at += size;
    return true;
  }

  std::string_view m_batch;
  std::size_t m_fields = 0;
  std::size_t m_at = 0;
  bool m_malformed = false;
};

}  // namespace kx::sql::rowbatch
