#pragma once
// SqlListServer: the result set of a query on a connection, read once into
// memory and served like the rows of an ArrayServer, with the query text,
// the connection and the result columns' types for the exports. Numbers are
// served as numbers and date and date-time columns as dates.

#include <memory>
#include <string>

#include "tools/array_server.h"

namespace kx {

class SqlListServer final : public DataServer {
 public:
  // Runs the query; ok() tells whether it ran.
  SqlListServer(sql::Connection& connection, std::string query, std::string name = "list");
  ~SqlListServer() override;

  bool ok() const { return m_ok; }
  const std::string& errorText() const { return m_error; }
  ArrayServer& rows() { return *m_rows; }

  bool GoTop() override { return m_rows->GoTop(); }
  bool Skip(int records = 1) override { return m_rows->Skip(records); }
  bool Eof() const override { return m_rows->Eof(); }
  FieldValue FieldGet(std::string_view name) override { return m_rows->FieldGet(name); }
  std::string FieldGetFormatted(std::string_view name) override { return m_rows->FieldGetFormatted(name); }
  void SuspendNotification() override { m_rows->SuspendNotification(); }
  void ResetNotification() override { m_rows->ResetNotification(); }
  std::optional<ColumnAttributes> columnAttributes(std::string_view name) override;
  std::string SQLString() const override { return m_query; }
  sql::Connection* Connection() const override { return &m_connection; }
  std::vector<std::string> ResultColumns() const override;

 private:
  sql::Connection& m_connection;
  std::string m_query;
  bool m_ok = false;
  std::string m_error;
  std::vector<std::pair<std::string, ColumnAttributes>> m_attributes;
  std::unique_ptr<ArrayServer> m_rows;
};

}  // namespace kx
