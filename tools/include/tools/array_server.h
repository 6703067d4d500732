#pragma once
// ArrayServer: a data server over rows the host already holds in memory, so
// they can be shown, printed and exported like a database result.
//
// The rows and the structure are shared with the caller: what Append,
// Delete, Zap and FieldPut do is seen in the caller's arrays, and what the
// caller changes is seen at the server's next access.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/hyper_label.h"
#include "tools/data_server.h"

namespace kx {

using Row = std::vector<FieldValue>;
using RowArray = std::vector<Row>;

// One column of the structure: its name and either a type code (with
// length and decimals) or a ready data field, which is used unchanged.
struct StructEntry {
  std::string name;
  std::variant<char, std::shared_ptr<DataField>> typeOrField = 'C';
  int length = 0;
  int decimals = 0;
};
using StructArray = std::vector<StructEntry>;

// A column reference: a name (text or symbol) or a 1-based position.
using FieldRef = std::variant<std::string, std::int32_t>;

class ArrayServer final : public DataServer {
 public:
  // Notification codes sent to the clients.
  static constexpr int kFieldChange = -1;
  static constexpr int kIntentToMove = 2;
  static constexpr int kRecordChange = 3;
  static constexpr int kGoBottom = 4;
  static constexpr int kGoTop = 5;
  static constexpr int kDelete = 6;
  static constexpr int kFileChange = 10;

  ArrayServer(HyperLabel label, std::shared_ptr<RowArray> rows, std::shared_ptr<StructArray> structure);
  ArrayServer(const ArrayServer&) = delete;
  ArrayServer& operator=(const ArrayServer&) = delete;

  // Properties.
  bool Bof() const { return m_bof; }
  bool Eof() const override;
  int FCount() const { return static_cast<int>(m_struct->size()); }
  int RecCount() const { return static_cast<int>(m_rows->size()); }
  int RecNo() const { return m_recNo; }
  const std::string& Name() const { return m_name; }
  const std::string& NameSym() const { return m_symbol; }
  const std::shared_ptr<StructArray>& DBStruct() const { return m_struct; }
  int ConcurrencyControl() const { return 0; }
  bool Deleted() const { return false; }
  std::string AsString() const;

  // Navigation.
  bool GoTop() override;
  bool GoBottom();
  bool GoTo(int record);
  bool Skip(int records = 1) override;
  bool Seek(const FieldValue& key);

  // Columns.
  int FieldPos(std::string_view name) const;
  // The column's data field; a reference no column bears shows the
  // "ArrayServer Datafield error" box and then gives the first column.
  const DataField& dataField(const FieldRef& field) const;
  std::string FieldName(int position) const;
  std::string FieldSym(const FieldRef& field) const;
  const FieldSpec& fieldSpec(const FieldRef& field) const;
  HyperLabel FieldHyperLabel(const FieldRef& field) const;
  bool SetDataField(int, const DataField&) { return false; }

  // Values.
  FieldValue FieldGet(const FieldRef& field) const;
  FieldValue FieldGet(std::string_view name) override { return FieldGet(FieldRef(std::string(name))); }
  // The value stored, or nothing when refused (no current row, wrong type).
  std::optional<FieldValue> FieldPut(const FieldRef& field, const FieldValue& value);
  bool FieldValidate(const FieldRef& field, const FieldValue& value) const;
  std::string FieldGetFormatted(const FieldRef& field) const;
  std::string FieldGetFormatted(std::string_view name) override {
    return FieldGetFormatted(FieldRef(std::string(name)));
  }
  // A column read and written by its name as if it were a property.
  FieldValue NoIVarGet(std::string_view column) const { return FieldGet(FieldRef(std::string(column))); }
  bool NoIVarPut(std::string_view column, const FieldValue& value) {
    FieldPut(FieldRef(std::string(column)), value);
    return true;
  }
  // The server reports no status, and no column has one.
  std::optional<FieldValue> FieldStatus(const FieldRef&) const { return std::nullopt; }
  std::optional<ColumnAttributes> columnAttributes(std::string_view name) override;
  // A column's value and text in a given row (1-based), without moving the
  // record pointer; outside the rows the column's blank value.
  FieldValue FieldGetAt(int record, std::string_view name) const;
  std::string FieldGetFormattedAt(int record, std::string_view name) const;

  // Rows.
  bool Append();
  bool Delete();
  Row EmptyRecord() const;
  bool Zap();
  ArrayServer& ReloadArray(std::shared_ptr<RowArray> rows);

  // Clients.
  bool RegisterClient(DataServerClient* client);
  bool UnregisterClient(DataServerClient* client);
  // Passes the notification on; true for code 2 (a move is always agreed to).
  bool Notify(int code, const FieldValue& description = {});
  void SuspendNotification() override { m_notify = false; }
  void ResetNotification() override { m_notify = true; }

  // Members of the protocol that do nothing here.
  bool Close() { return true; }
  bool Commit() { return true; }
  bool FLock() { return true; }
  bool RLock(int) { return true; }
  bool RLockVerify() { return true; }
  bool Unlock() { return true; }
  bool RollBack() { return false; }

 private:
  int position(const FieldRef& field) const;
  int dataFieldPosition(const FieldRef& field) const;
  bool currentRowExists() const;

  std::shared_ptr<StructArray> m_struct;
  bool m_bof = false;
  std::string m_name;
  std::string m_symbol;
  std::string m_caption;
  int m_recNo = 0;
  std::vector<DataServerClient*> m_clients;
  std::shared_ptr<RowArray> m_rows;
  std::vector<std::shared_ptr<DataField>> m_dataFields;
  bool m_notify = true;
};

// Removes element index (1-based) of the array, moving the later ones down.
template <class T>
std::vector<T>& aKill(std::vector<T>& array, std::size_t index) {
  if (index >= 1 && index <= array.size())
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(index - 1));
  return array;
}

}  // namespace kx
