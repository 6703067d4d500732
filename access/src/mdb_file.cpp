/*
 * Reads the tables of a Jet or ACE file through mdbtools. The constructor checks the header kind
 * and, through protectionOf, refuses encrypted or password-protected files before opening
 * anything. It then keeps one table definition per user table in the Handle, parallel to m_tables,
 * and describes each table's columns as a SourceTable. readRows fetches rows, locates each one
 * again on its page, splits it into fields and has Handle::decode fill one reused vector of
 * Fields. Memo and OLE bytes are gathered by longValue, either from the row itself or from
 * long-value pages.
 */
#include "access/mdb_file.h"

#include <mdbtools.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "access/jet_values.h"

namespace kx::access {

namespace {

// Keeps only the bits of a row's start that give its offset within the page; the value from
// mdb_find_row can carry other bits above them.
constexpr int kOffsetMask = 0x1fff;
// A memo or OLE value's in-row part: a word of length and storage flags, then the long-value row
// pointer; inline bytes begin after these 12.
constexpr std::size_t kLongValueHeader = 12;

// The header of page 0 from 0x18 on is masked with the RC4 stream of a fixed
// key; 126 bytes in Jet 3, 128 from Jet 4 on.
constexpr std::size_t kMaskedAt = 0x18;
constexpr std::size_t kEncodingKeyAt = 0x3e;
constexpr std::size_t kPasswordAt = 0x42;
constexpr std::size_t kCreatedAt = 0x72;

// The RC4 keystream of the fixed key: the key schedule permutes s, then each output byte comes
// from a further swap. XORing it over the stored header unmasks it.
std::vector<unsigned char> headerMask(std::size_t length) {
  const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % 4]) & 0xff;
    std::swap(s[i], s[j]);
  }
  std::vector<unsigned char> out(length);
  for (std::size_t n = 0, i = 0, j = 0; n < length; ++n) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    std::swap(s[i], s[j]);
    out[n] = s[(s[i] + s[j]) & 0xff];
  }
  return out;
}

std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int64_t le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

template <class T>
T bitsOf(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The first three GUID fields are stored little-endian and printed with their bytes reversed; the
// last eight bytes print in stored order, inside braces.
std::string guidText(const unsigned char* b) {
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

ReadError damaged(const std::string& why) { return ReadError(ReadError::Reason::Damaged, why); }

}  // namespace

std::string protectionOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads page 0 up to the end of the longest masked region; a shorter file reports no protection
  // and is left for the open to judge.
  std::vector<unsigned char> page(kMaskedAt + 128);
  in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
  if (static_cast<std::size_t>(in.gcount()) < page.size()) return {};
  // The format version byte is 0 only in Jet 3, and it decides both the masked length and the
  // password layout.
  const bool jet3 = page[0x14] == 0;
  const std::size_t masked = jet3 ? 126 : 128;
  const auto mask = headerMask(masked);
  for (std::size_t i = 0; i < masked; ++i) page[kMaskedAt + i] ^= mask[i];
  // After unmasking, any nonzero encoding key is reported as encryption.
  if (le32(&page[kEncodingKeyAt]) != 0) return "the Access file is encrypted";
  // The password: 20 bytes in Jet 3; 40 from Jet 4 on, there also masked
  // with the whole days of the creation date.
  std::array<unsigned char, 4> dateMask = {0, 0, 0, 0};
  if (!jet3) {
    const double created = bitsOf<double>(&page[kCreatedAt]);
    // The creation date as whole days; a non-finite or out-of-range double gives 0, which leaves
    // the date mask all zeros.
    const auto days =
        std::isfinite(created) && std::fabs(created) < 2e9 ? static_cast<std::int32_t>(created) : 0;
    for (int i = 0; i < 4; ++i)
      dateMask[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(days) >> (8 * i));
  }
  const std::size_t length = jet3 ? 20 : 40;
  // With no password, every byte is zero once the date mask is removed; in Jet 3 the mask is zero,
  // so the bytes are taken as they stand.
  for (std::size_t i = 0; i < length; ++i)
    if ((page[kPasswordAt + i] ^ dateMask[i % 4]) != 0)
      return "the Access file is protected by a database password";
  return {};
}

// Owns the mdbtools state. The destructor frees the table definitions first and closes the handle
// they were read from last; `text` is the buffer decodeText reuses.
struct MdbFile::Handle {
  MdbHandle* mdb = nullptr;
  std::vector<MdbTableDef*> tables;  // one per entry of m_tables
  std::vector<unsigned char> text;   // decoding buffer

  ~Handle() {
    for (auto* t : tables)
      if (t) mdb_free_tabledef(t);
    if (mdb) mdb_close(mdb);
  }

  // The bytes of a memo or OLE value: in the row, on one long-value row, or
  // on a chain of them.
  std::string longValue(const unsigned char* row, int size) {
    // Shorter than the 12-byte header: there is nothing to follow, so the result is empty.
    if (size < static_cast<int>(kLongValueHeader)) return {};
    const std::uint32_t header = le32(row);
    // The low 30 bits give the value's length; the top two bits choose where the bytes are.
    const std::size_t length = header & 0x3fffffff;
    std::string out;
    if (header & 0x80000000) {
      out.assign(reinterpret_cast<const char*>(row + kLongValueHeader), size - kLongValueHeader);
    } else if (header & 0x40000000) {
      // The second flag places the whole value on one long-value row, named by the second word.
      void* buf = nullptr;
      int start = 0;
      size_t len = 0;
      // A failed lookup of the row pointer is reported as a pointer outside the file.
      if (mdb_find_pg_row(mdb, static_cast<int>(le32(row + 4)), &buf, &start, &len) != 0)
        throw damaged("a long value points outside the file");
      out.assign(static_cast<const char*>(buf) + start, len);
    } else if ((header & 0xff000000) == 0) {
      // Neither flag: a chain of long-value rows, each beginning with the pointer to the next; a
      // pointer of 0 ends the chain.
      std::uint32_t next = le32(row + 4);
      for (std::size_t hops = 0; next != 0; ++hops) {
        void* buf = nullptr;
        int start = 0;
        size_t len = 0;
        // The hop limit stops a chain that loops back on itself; a piece too short to hold its
        // pointer also counts as damage.
        if (hops > 1000000 || mdb_find_pg_row(mdb, static_cast<int>(next), &buf, &start, &len) != 0 ||
            len < 4)
          throw damaged("a long value's chain is broken");
        const auto* piece = static_cast<const unsigned char*>(buf) + start;
        next = le32(piece);
        out.append(reinterpret_cast<const char*>(piece + 4), len - 4);
        // Stops once the stated length is reached, even if the chain's pointer goes on.
        if (out.size() >= length) break;
      }
    } else {
      throw damaged("a long value has an unknown storage kind");
    }
    // Pieces may hold more bytes than the stated length, and the surplus is cut off. Example:
    // header 0x80000005 keeps 5 inline bytes.
    if (out.size() > length) out.resize(length);
    return out;
  }

  // The UTF-8 of stored text, into `out` (its buffer reused).
  void decodeText(const char* bytes, std::size_t length, std::string& out) {
    if (length == 0) return out.clear();
    // Sized at three output bytes per stored byte plus slack, and mdbtools is told 8 bytes fewer;
    // the buffer only grows, so it serves every later value.
    const std::size_t capacity = 3 * length + 16;
    if (text.size() < capacity) text.resize(capacity);
    const int n = mdb_unicode2ascii(mdb, bytes, length, reinterpret_cast<char*>(text.data()), capacity - 8);
    out.assign(reinterpret_cast<const char*>(text.data()), n > 0 ? static_cast<std::size_t>(n) : 0);
  }

  // Decodes a value into `out`, which is filled in place so that its text
  // buffer serves row after row.
  void decode(const MdbColumn& column, const MdbField& f, Field& out) {
    using Kind = Field::Kind;
    const auto set = [&out](Kind kind) -> Field& {
      out.kind = kind;
      return out;
    };
    // Booleans live in the field's null flag: set gives 0, clear gives -1, so such a column never
    // yields NULL.
    if (column.col_type == MDB_BOOL) {
      set(Kind::Integer).integer = f.is_null ? 0 : -1;
      return;
    }
    if (f.is_null) {
      set(Kind::Null);
      return;
    }
    const auto* p = static_cast<const unsigned char*>(static_cast<const void*>(mdb->pg_buf)) + f.start;
    const int size = f.siz;
    // Each fixed-width type checks its width against the stored size before reading, turning a
    // short value into a damage error.
    auto need = [&](int bytes) {
      if (size < bytes) throw damaged("a value of column " + std::string(column.name) + " is cut short");
    };
    switch (column.col_type) {
      case MDB_BYTE:
        need(1);
        set(Kind::Integer).integer = p[0];
        return;
      case MDB_INT:
        need(2);
        set(Kind::Integer).integer = static_cast<std::int16_t>(p[0] | (p[1] << 8));
        return;
      // Long integers and complex columns both store a 32-bit signed value.
      case MDB_LONGINT:
      case MDB_COMPLEX:
        need(4);
        set(Kind::Integer).integer = static_cast<std::int32_t>(le32(p));
        return;
      // Currency is an int64 of ten-thousandths, printed exactly as a decimal.
      case MDB_MONEY:
        need(8);
        set(Kind::Decimal).bytes = currencyText(le64(p));
        return;
      case MDB_FLOAT:
        need(4);
        set(Kind::Real).real = static_cast<double>(bitsOf<float>(p));
        return;
      case MDB_DOUBLE:
        need(8);
        set(Kind::Real).real = bitsOf<double>(p);
        return;
      // Dates stay Jet's raw day count as a double.
      case MDB_DATETIME:
        need(8);
        set(Kind::Date).real = bitsOf<double>(p);
        return;
      case MDB_REPID:
        need(16);
        set(Kind::Text).bytes = guidText(p);
        return;
      // Numeric values take 17 bytes and take their scale from the column, not from the value.
      case MDB_NUMERIC: {
        need(17);
        std::array<unsigned char, 17> stored;
        std::memcpy(stored.data(), p, stored.size());
        set(Kind::Decimal).bytes = decimalText(stored, column.col_scale);
        return;
      }
      case MDB_TEXT:
        decodeText(reinterpret_cast<const char*>(p), size, set(Kind::Text).bytes);
        return;
      case MDB_BINARY:
        set(Kind::Blob).bytes.assign(reinterpret_cast<const char*>(p), size);
        return;
      // Memos are gathered as long values first, then converted like in-row text.
      case MDB_MEMO: {
        const std::string raw = longValue(p, size);
        decodeText(raw.data(), raw.size(), set(Kind::Text).bytes);
        return;
      }
      case MDB_OLE:
        set(Kind::Blob).bytes = longValue(p, size);
        return;
      default:
        throw damaged("column " + std::string(column.name) + " has an unknown type");
    }
  }
};

MdbFile::MdbFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>()) {
  m_kind = fileKind(path);
  // Anything but a Jet or ACE header is refused before opening; m_kind also decides the text
  // widths below.
  if (!isAccess(m_kind)) throw damaged("the file does not start with an Access database header");
  // Protection is read from the raw header before mdbtools opens the file.
  if (const auto protection = protectionOf(path); !protection.empty())
    throw ReadError(ReadError::Reason::Protected, protection);
  m_handle->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);  // read-only
  if (!m_handle->mdb) throw damaged("the file cannot be opened as an Access database");
  MdbHandle* mdb = m_handle->mdb;
  if (!mdb_read_catalog(mdb, MDB_TABLE)) throw damaged("the catalogue of the Access file cannot be read");
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    // Only user tables are kept; system tables are skipped.
    if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
    MdbTableDef* def = mdb_read_table(entry);
    if (!def) throw damaged("the definition of table " + std::string(entry->object_name) + " cannot be read");
    // Stored before its columns are read, so the Handle frees it even if that read throws; it also
    // keeps tables[i] matching m_tables[i].
    m_handle->tables.push_back(def);
    if (!mdb_read_columns(def))
      throw damaged("the columns of table " + std::string(entry->object_name) + " cannot be read");
    SourceTable table{entry->object_name, {}};
    for (unsigned c = 0; c < def->num_cols; ++c) {
      const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, c));
      int size = col->col_size;
      // col_size counts bytes; from Jet 4 on, text takes two bytes per character, so a Jet 4
      // column of size 100 becomes 50 characters.
      if (col->col_type == MDB_TEXT && m_kind != FileKind::Jet3) size /= 2;
      table.columns.push_back(
          {col->name, static_cast<JetType>(col->col_type), size, col->col_prec, col->col_scale});
    }
    m_tables.push_back(std::move(table));
  }
}

MdbFile::~MdbFile() = default;

void MdbFile::readRows(const SourceTable& table, const std::function<void(const std::vector<Field>&)>& row) {
  // The table is found by address, so `table` must be an element of this file's own list; a copy
  // throws invalid_argument.
  std::size_t index = 0;
  while (index < m_tables.size() && &m_tables[index] != &table) ++index;
  if (index == m_tables.size()) throw std::invalid_argument("table " + table.name + " is not of this file");
  MdbTableDef* def = m_handle->tables[index];
  MdbHandle* mdb = m_handle->mdb;
  const unsigned columns = def->num_cols;
  // cracked receives mdbtools' split and values the decoded row; both are reused for every row.
  std::vector<MdbField> cracked(columns);
  std::vector<Field> values(columns);
  mdb_rewind_table(def);
  std::uint64_t read = 0;
  while (mdb_fetch_row(def)) {
    // The row just read is still on the page: split it into its fields to
    // tell NULL from empty text and to reach the stored bytes.
    int start = 0;
    size_t size = 0;
    // mdb_fetch_row has already moved cur_row past the row it read, hence the minus one.
    if (mdb_find_row(mdb, static_cast<int>(def->cur_row) - 1, &start, &size) != 0)
      throw damaged("a row of table " + table.name + " cannot be found again");
    start &= kOffsetMask;
    const int found = mdb_crack_row(def, start, size, cracked.data());
    if (found < 0) throw damaged("a row of table " + table.name + " cannot be split into its columns");
    // Every value is reset to NULL first, so a column the split does not report stays NULL instead
    // of keeping the previous row's value.
    for (auto& v : values) v.kind = Field::Kind::Null;
    for (unsigned i = 0; i < columns; ++i) {
      const int at = cracked[i].colnum;
      if (at < 0 || static_cast<unsigned>(at) >= columns) continue;
      const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, at));
      // Decoded into the slot of its column number, not its position in the split; columns numbers
      // outside the table were skipped above.
      m_handle->decode(*col, cracked[i], values[at]);
    }
    ++read;
    // `row` receives the same vector each time, overwritten by the next row, so it must copy
    // whatever it keeps.
    row(values);
  }
  // The table's definition holds its row count: fewer or more rows read are
  // pages the file lost or that point elsewhere.
  if (read != def->num_rows)
    throw damaged("table " + table.name + " holds " + std::to_string(def->num_rows) +
                  " rows by its definition, " + std::to_string(read) + " could be read");
}

}  // namespace kx::access
