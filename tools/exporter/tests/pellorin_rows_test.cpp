// A list longer than one worksheet holds, exported through the list
// window's export with the real exporter program and read back with an
// independent reader. A list of over a million rows takes seconds: this
// program is labelled slow.
#include <gtest/gtest.h>

#include <cstdint>

#include "export_host.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

// A list longer than one worksheet holds goes on in further worksheets of
// its name with a number, which the box names: every row arrives, in order.
TEST(Pellorin, RowsBeyondOneWorksheetGoOnInTheNext) {
  ExportHost host;
  const std::int64_t rows = 1048577;  // a worksheet holds 1,048,575 below its header
  test::sqliteExec(host.env.root() / "list.mdb",
                   "create table big (ntc_id integer); insert into big with recursive c(n) as (select 1 "
                   "union all select n + 1 from c where n < " +
                       std::to_string(rows) + ") select n from c;");
  SqlListServer big(host.connection, "select ntc_id from big order by ntc_id");
  ASSERT_TRUE(big.ok()) << big.errorText();
  Browser browser;
  browser.columns.push_back(std::make_unique<Column>("DUMMY", 1));
  browser.columns.push_back(std::make_unique<Column>("NTC_ID", 2));
  host.list.server = &big;
  host.list.browser = &browser;
  const fs::path book = host.out / "big.xls";
  const std::string text = host.exportTo(book);
  const std::string first = host.lastSheet();
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  ASSERT_EQ(namedSheets(text), (std::vector<std::string>{first, first + " (2)"})) << text;
  auto sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 2u);
  std::int64_t expected = 1;
  bool inOrder = true;
  for (const std::string& name : namedSheets(text)) {
    const Table& table = sheets[name];
    ASSERT_FALSE(table.empty()) << name;
    EXPECT_EQ(table.front(), std::vector<std::string>{"NTC_ID"}) << name;
    for (std::size_t i = 1; i < table.size() && inOrder; ++i)
      inOrder = table[i] == std::vector<std::string>{std::to_string(expected++)};
  }
  EXPECT_TRUE(inOrder) << "row " << expected - 1 << " differs";
  EXPECT_EQ(expected - 1, rows);
  EXPECT_EQ(sheets[first].size(), 1048576u);
}

}  // namespace
}  // namespace kx
