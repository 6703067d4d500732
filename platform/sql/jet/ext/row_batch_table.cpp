// kx_rows(batch): the rows of a packed batch (jet/row_batch.h) as a table
// with the columns c0, c1, ..., one row per packed row, each value with the
// type it was packed with. Columns beyond the batch's fields are NULL.
// kx_stored(v): a value in the form a select reads as stored
// (jet/stored_value.h); kx_number(v) the same for a number, else NULL.
#include <sqlite3ext.h>

#include <new>
#include <string>
#include <vector>

#include "jet/row_batch.h"
#include "jet/stored_value.h"

SQLITE_EXTENSION_INIT3

namespace kx::jet::ext {

namespace {

namespace rb = kx::sql::rowbatch;

constexpr int kBatchColumn = static_cast<int>(rb::kMostFields);  // the hidden argument

struct Cursor {
  sqlite3_vtab_cursor base{};
  std::string batch;  // the cursor's own copy: the argument lives only as long as the filter
  std::vector<rb::Field> row;
  rb::Reader reader{std::string_view()};
  sqlite3_int64 rowid = 0;
  bool eof = true;
};

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
  std::string schema = "CREATE TABLE x(";
  for (std::size_t i = 0; i < rb::kMostFields; ++i) schema += "c" + std::to_string(i) + ", ";
  schema += "batch HIDDEN)";
  if (const int rc = sqlite3_declare_vtab(db, schema.c_str()); rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (!*table) return SQLITE_NOMEM;
  **table = {};
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// The batch must be given: kx_rows(?) or batch = ?.
int bestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn == kBatchColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      if (!c.usable) return SQLITE_CONSTRAINT;
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->estimatedCost = 1000;
      info->estimatedRows = 1000;
      info->idxNum = 1;
      return SQLITE_OK;
    }
  }
  return SQLITE_CONSTRAINT;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
  auto* c = new (std::nothrow) Cursor;
  if (!c) return SQLITE_NOMEM;
  *cursor = &c->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<Cursor*>(cursor);
  return SQLITE_OK;
}

int fail(Cursor* c, const char* text) {
  sqlite3_free(c->base.pVtab->zErrMsg);
  c->base.pVtab->zErrMsg = sqlite3_mprintf("%s", text);
  return SQLITE_ERROR;
}

int next(sqlite3_vtab_cursor* cursor) {
  auto* c = reinterpret_cast<Cursor*>(cursor);
  if (c->reader.atEnd()) {
    c->eof = true;
    return c->reader.malformed() ? fail(c, "kx_rows: the batch is malformed") : SQLITE_OK;
  }
  if (!c->reader.next(c->row.data())) {
    c->eof = true;
    return fail(c, "kx_rows: the batch is malformed");
  }
  ++c->rowid;
  c->eof = false;
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cursor, int idxNum, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursor*>(cursor);
  c->eof = true;
  c->rowid = 0;
  if (idxNum != 1 || argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) return SQLITE_OK;
  const auto* data = static_cast<const char*>(sqlite3_value_blob(argv[0]));
  c->batch.assign(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  c->reader = rb::Reader(c->batch);
  if (c->reader.malformed()) return fail(c, "kx_rows: the batch is malformed");
  c->row.assign(c->reader.fields(), rb::Field{});
  return next(cursor);
}

int eof(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<Cursor*>(cursor)->eof ? 1 : 0; }

int column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<Cursor*>(cursor);
  if (i < 0 || static_cast<std::size_t>(i) >= c->row.size()) return SQLITE_OK;  // NULL
  const rb::Field& f = c->row[static_cast<std::size_t>(i)];
  switch (f.tag) {
    case rb::Tag::Integer:
      sqlite3_result_int64(ctx, f.integer);
      break;
    case rb::Tag::Real:
      sqlite3_result_double(ctx, f.real);
      break;
    case rb::Tag::Text:
      sqlite3_result_text64(ctx, f.text.data(), f.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case rb::Tag::Blob:
      sqlite3_result_blob64(ctx, f.text.data(), f.text.size(), SQLITE_TRANSIENT);
      break;
    case rb::Tag::Null:
      break;
  }
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id) {
  *id = reinterpret_cast<Cursor*>(cursor)->rowid;
  return SQLITE_OK;
}

sqlite3_module rowsModule() {
  sqlite3_module m{};
  m.iVersion = 0;
  m.xCreate = nullptr;  // eponymous only: kx_rows(...) in a query, never CREATE VIRTUAL TABLE
  m.xConnect = connect;
  m.xBestIndex = bestIndex;
  m.xDisconnect = disconnect;
  m.xOpen = open;
  m.xClose = close;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  return m;
}

// kx_stored(v): the value as stored, in the text form of jet/stored_value.h.
void storedValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  namespace sv = kx::sql::stored;
  sqlite3_value* v = argv[0];
  std::string form;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      sqlite3_result_null(ctx);
      return;
    case SQLITE_INTEGER:
      form = sv::ofInteger(sqlite3_value_int64(v));
      break;
    case SQLITE_FLOAT:
      form = sv::ofReal(sqlite3_value_double(v));
      break;
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
      form = sv::ofBlob(std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(v))));
      break;
    }
    default: {
      const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
      form = sv::ofText(std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(v))));
      break;
    }
  }
  sqlite3_result_text64(ctx, form.data(), form.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// kx_number(v): a number in its stored form (every digit of a real), NULL for
// any other value. A select reads the kind and content of each value by it.
void storedNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
    storedValue(ctx, argc, argv);
  else
    sqlite3_result_null(ctx);
}

}  // namespace

int registerRowBatchTable(sqlite3* db) {
  static const sqlite3_module kModule = rowsModule();
  const int rc = sqlite3_create_module(db, "kx_rows", &kModule, nullptr);
  if (rc != SQLITE_OK) return rc;
  const int stored =
      sqlite3_create_function(db, "kx_stored", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                              nullptr, storedValue, nullptr, nullptr);
  if (stored != SQLITE_OK) return stored;
  return sqlite3_create_function(db, "kx_number", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                 nullptr, storedNumber, nullptr, nullptr);
}

}  // namespace kx::jet::ext
