/*
 * Serves rows held in memory as a navigable, field-addressed data source and tells registered
 * clients of each move and change. The constructor turns the structure entries into one DataField
 * per column, and the rows are a shared array of rows. Record numbers are 1-based, and
 * RecCount()+1 is the position past the end, where Eof() holds. Each move sends kIntentToMove and
 * then an event naming the move. Fields are found by 1-based position or by name, matched through
 * its symbol.
 */
#include "tools/array_server.h"

#include <algorithm>

#include "common/prompt.h"

namespace kx {

namespace {
constexpr int kSqlInteger = 4;
constexpr int kSqlDouble = 8;
constexpr int kSqlTimestamp = 93;
constexpr int kSqlVarchar = 12;
constexpr int kSqlBit = -7;
}  // namespace

ArrayServer::ArrayServer(HyperLabel label, std::shared_ptr<RowArray> rows,
                         std::shared_ptr<StructArray> structure)
    : m_struct(std::move(structure)),
      m_name(label.name),
      m_symbol(symbolOf(label.name)),
      m_caption(label.caption),
      m_rows(std::move(rows)) {
  // Null rows or structure become empty arrays, so later code can always dereference both.
  if (!m_rows) m_rows = std::make_shared<RowArray>();
  if (!m_struct) m_struct = std::make_shared<StructArray>();
  // A ready DataField is used as given; otherwise a column is built from the entry's type
  // character, and an entry without one is taken as 'C'.
  for (const StructEntry& entry : *m_struct) {
    if (const auto* field = std::get_if<std::shared_ptr<DataField>>(&entry.typeOrField); field && *field) {
      m_dataFields.push_back(*field);
      continue;
    }
    const char type =
        std::holds_alternative<char>(entry.typeOrField) ? std::get<char>(entry.typeOrField) : 'C';
    HyperLabel columnLabel{entry.name, {}, {}};
    m_dataFields.push_back(
        std::make_shared<DataField>(entry.name, FieldSpec(columnLabel, type, entry.length, entry.decimals)));
  }
  GoTop();
}

// Record 0 also counts as end of file, so a server whose record number was never set reads as past
// its rows.
bool ArrayServer::Eof() const { return m_recNo == 0 || m_recNo > RecCount(); }

bool ArrayServer::currentRowExists() const { return m_recNo >= 1 && m_recNo <= RecCount(); }

std::string ArrayServer::AsString() const { return m_caption.empty() ? m_name : m_caption; }

bool ArrayServer::GoTop() {
  Notify(kIntentToMove);
  m_recNo = 1;
  // With no rows the record number stays 1, which is past RecCount() of 0, so Eof() is true
  // straight after GoTop().
  m_bof = RecCount() == 0;
  Notify(kGoTop);
  return true;
}

bool ArrayServer::GoBottom() {
  Notify(kIntentToMove);
  // The max keeps an empty array at record 1 rather than 0.
  m_recNo = std::max(1, RecCount());
  Notify(kGoBottom);
  return true;
}

bool ArrayServer::GoTo(int record) {
  // RecCount()+1 is allowed so a caller can move to the end-of-file position; anything beyond it,
  // or below 1, leaves the position alone.
  if (record <= 0 || record > RecCount() + 1) return false;
  Notify(kIntentToMove);
  m_recNo = record;
  Notify(kRecordChange);
  return true;
}

bool ArrayServer::Skip(int records) {
  // The sum is done in long long so that a large records count cannot overflow int. Example with 3
  // rows at record 2: Skip(5) gives target 7, clamped to 4, so Eof and false; Skip(-5) gives
  // target -3, so record 1 with m_bof set, and true.
  const long long from = m_recNo;
  Notify(kIntentToMove);
  if (RecCount() == 0) {
    m_bof = true;
    m_recNo = 1;
  } else {
    const long long target = from + records;
    m_recNo = static_cast<int>(std::max<long long>(1, std::min<long long>(target, RecCount() + 1LL)));
    m_bof = target < 1;
  }
  Notify(kRecordChange);
  return !Eof();
}

bool ArrayServer::Seek(const FieldValue& key) {
  for (std::size_t i = 0; i < m_rows->size(); ++i) {
    const Row& row = (*m_rows)[i];
    // Only the first column is compared, and only against a value of the same type.
    if (!row.empty() && row.front().valType() == key.valType() && row.front() == key) {
      GoTo(static_cast<int>(i + 1));
      return true;
    }
  }
  // On a miss the server ends at the end-of-file position, one past the last row.
  GoBottom();
  Skip(1);
  return false;
}

int ArrayServer::FieldPos(std::string_view name) const {
  const std::string symbol = symbolOf(name);
  // The answer is 1-based, and 0 means no column has that name.
  for (std::size_t i = 0; i < m_dataFields.size(); ++i)
    if (m_dataFields[i]->NameSym() == symbol) return static_cast<int>(i + 1);
  return 0;
}

int ArrayServer::position(const FieldRef& field) const {
  if (const auto* n = std::get_if<std::int32_t>(&field)) return *n;
  return FieldPos(std::get<std::string>(field));
}

int ArrayServer::dataFieldPosition(const FieldRef& field) const {
  int pos = position(field);
  if (pos >= 1 && pos <= static_cast<int>(m_dataFields.size())) return pos;
  const bool numeric = std::holds_alternative<std::int32_t>(field);
  const std::string text =
      numeric ? std::to_string(std::get<std::int32_t>(field)) : std::get<std::string>(field);
  infoBox("ArrayServer Datafield error", std::string("Problem with the supplied ") +
                                             (numeric ? "numeric" : "string") + " reference: " + text +
                                             ". No reference found in list!");
  // After the info box, position 1 is returned so callers still get a column; dataField then falls
  // back to a static blank field when there are no columns at all.
  return 1;
}

const DataField& ArrayServer::dataField(const FieldRef& field) const {
  static const DataField none("", FieldSpec({}, 'C'));
  const int pos = dataFieldPosition(field);
  return m_dataFields.empty() ? none : *m_dataFields[static_cast<std::size_t>(pos - 1)];
}

std::string ArrayServer::FieldName(int position) const {
  if (position < 1 || position > static_cast<int>(m_dataFields.size())) return {};
  return m_dataFields[static_cast<std::size_t>(position - 1)]->Name();
}

std::string ArrayServer::FieldSym(const FieldRef& field) const { return dataField(field).NameSym(); }

const FieldSpec& ArrayServer::fieldSpec(const FieldRef& field) const { return dataField(field).fieldSpec(); }

HyperLabel ArrayServer::FieldHyperLabel(const FieldRef& field) const { return dataField(field).hyperLabel(); }

FieldValue ArrayServer::FieldGet(const FieldRef& field) const {
  const int pos = position(field);
  // Positions outside the columns give nil rather than reading past the row.
  if (pos <= 0 || pos > static_cast<int>(m_dataFields.size())) return {};
  const auto index = static_cast<std::size_t>(pos - 1);
  // A current row shorter than the columns gives nil for the missing cells; with no current row
  // the column's blank value is returned instead.
  if (currentRowExists()) {
    const Row& row = (*m_rows)[static_cast<std::size_t>(m_recNo - 1)];
    return index < row.size() ? row[index] : FieldValue();
  }
  return m_dataFields[index]->fieldSpec().blankValue();
}

std::optional<FieldValue> ArrayServer::FieldPut(const FieldRef& field, const FieldValue& value) {
  const int pos = position(field);
  // A name that matches no column answers with the value itself and stores nothing.
  if (pos == 0) return value;
  if (pos < 0 || pos > static_cast<int>(m_dataFields.size())) return std::nullopt;
  // The value's type must equal the column's exactly; no conversion is tried.
  if (!currentRowExists() || !FieldValidate(field, value)) return std::nullopt;
  Row& row = (*m_rows)[static_cast<std::size_t>(m_recNo - 1)];
  const auto index = static_cast<std::size_t>(pos - 1);
  // A short row is grown to hold the column before the write.
  if (row.size() <= index) row.resize(index + 1);
  row[index] = value;
  Notify(kFieldChange, FieldValue::text(dataField(field).NameSym()));
  return value;
}

bool ArrayServer::FieldValidate(const FieldRef& field, const FieldValue& value) const {
  return value.valType() == dataField(field).fieldSpec().valType();
}

std::string ArrayServer::FieldGetFormatted(const FieldRef& field) const {
  return dataField(field).fieldSpec().transform(FieldGet(field));
}

std::optional<ColumnAttributes> ArrayServer::columnAttributes(std::string_view name) {
  const int pos = FieldPos(name);
  if (pos == 0) return std::nullopt;
  const FieldSpec& spec = m_dataFields[static_cast<std::size_t>(pos - 1)]->fieldSpec();
  switch (spec.valType()) {
    case 'N':
      // Numeric columns with decimals are reported as double, those without as integer; logical
      // columns always have length 1.
      return ColumnAttributes{spec.decimals() > 0 ? kSqlDouble : kSqlInteger, spec.length()};
    case 'D':
      return ColumnAttributes{kSqlTimestamp, spec.length()};
    case 'L':
      return ColumnAttributes{kSqlBit, 1};
    default:
      return ColumnAttributes{kSqlVarchar, spec.length()};
  }
}

FieldValue ArrayServer::FieldGetAt(int record, std::string_view name) const {
  const int pos = FieldPos(name);
  if (pos == 0) return {};
  const auto index = static_cast<std::size_t>(pos - 1);
  // Reads any record without moving the cursor; a record outside 1..RecCount() gives the column's
  // blank value.
  if (record >= 1 && record <= RecCount()) {
    const Row& row = (*m_rows)[static_cast<std::size_t>(record - 1)];
    return index < row.size() ? row[index] : FieldValue();
  }
  return m_dataFields[index]->fieldSpec().blankValue();
}

std::string ArrayServer::FieldGetFormattedAt(int record, std::string_view name) const {
  const int pos = FieldPos(name);
  if (pos == 0) return {};
  return m_dataFields[static_cast<std::size_t>(pos - 1)]->fieldSpec().transform(FieldGetAt(record, name));
}

Row ArrayServer::EmptyRecord() const {
  Row row;
  for (const auto& field : m_dataFields) row.push_back(field->fieldSpec().blankValue());
  return row;
}

bool ArrayServer::Append() {
  // The new row holds each column's blank value, and GoTo then makes it the current record.
  m_rows->push_back(EmptyRecord());
  GoTo(RecCount());
  return true;
}

bool ArrayServer::Delete() {
  if (!currentRowExists()) return false;
  // The record number is left unchanged, so it now points at the row that followed, or at end of
  // file.
  aKill(*m_rows, static_cast<std::size_t>(m_recNo));
  Notify(kDelete);
  return true;
}

bool ArrayServer::Zap() {
  m_rows->clear();
  Notify(kFileChange);
  GoTop();
  return true;
}

ArrayServer& ArrayServer::ReloadArray(std::shared_ptr<RowArray> rows) {
  // A null array is replaced by an empty one, so the server never holds a null row array.
  m_rows = rows ? std::move(rows) : std::make_shared<RowArray>();
  GoTop();
  return *this;
}

bool ArrayServer::RegisterClient(DataServerClient* client) {
  // Nothing stops a client from being registered twice; UnregisterClient removes only the first
  // entry it finds.
  m_clients.push_back(client);
  return true;
}

bool ArrayServer::UnregisterClient(DataServerClient* client) {
  const auto it = std::find(m_clients.begin(), m_clients.end(), client);
  if (it == m_clients.end()) return false;
  m_clients.erase(it);
  return true;
}

bool ArrayServer::Notify(int code, const FieldValue& description) {
  if (m_notify) {
    // The count is read again before each client: a client may unregister.
    for (std::size_t i = 0; i < m_clients.size(); ++i)
      if (m_clients[i]) m_clients[i]->Notify(code, description);
  }
  // Only kIntentToMove answers true, whether or not any client was told.
  return code == kIntentToMove;
}

}  // namespace kx
