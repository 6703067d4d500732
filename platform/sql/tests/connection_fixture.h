/*
 * Each test gets a fresh SQLite file with tables notice (two rows) and ntcxupd (empty), registered
 * under the data source name before the test body runs.
 */
#pragma once
// The connection tests' fixture: a small database behind the data source KX-TEST.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sql/driver_setup.h"
#include "sql_fixture.h"

namespace kx::sql {

class ConnectionTest : public ::testing::Test {
 protected:
  test::SqlEnv e;
  std::filesystem::path file;
  void SetUp() override {
    // The second row keeps an empty name beside NULL power and date, so tests can tell empty text
    // from NULL.
    file = e.db("t.mdb",
                "create table notice (ntc_id integer primary key, name text, power real, d_rcv timestamp);"
                "insert into notice values (1, 'Alpha', 1.5, '2024-03-05 10:20:30');"
                "insert into notice values (2, '', null, null);"
                "create table ntcxupd (k integer);");
    registerSqliteDataSource("KX-TEST", file.string());
  }
  long long count(const std::string& table) {
    // Counts by reading the file directly, not through a Connection under test.
    return test::sqliteScalar(file, "select count(*) from " + table);
  }
};

}  // namespace kx::sql
