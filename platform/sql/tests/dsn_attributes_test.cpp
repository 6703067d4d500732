/*
 * Tests the reading of a NUL-separated attribute block into ordered key/value pairs and the
 * mapping of those pairs to a data source definition. The mapping is expected to rename the Access
 * keys, add a lock timeout, leave out the credentials and the driver library, and refuse names or
 * values that could break a line or open a section.
 */
#include "platform/sql/dsn_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::sql {
namespace {

// Each entry ends in a NUL, and one more NUL closes the block: {"A=1", "B="} gives "A=1", NUL,
// "B=", NUL, NUL.
std::string block(std::initializer_list<std::string> entries) {
  std::string b;
  for (const auto& e : entries) {
    b += e;
    b += '\0';
  }
  return b + '\0';
}

// A missing key yields "<absent>", so a dropped attribute cannot pass for an empty value.
std::string valueOf(const DsnDefinition& d, const std::string& key) {
  for (const auto& [k, v] : d.entries)
    if (k == key) return v;
  return "<absent>";
}

TEST(DsnAttributes, ParsesABlockUpToTheDoubleNul) {
  // The text after the closing double NUL must not be read, so only three pairs result.
  const auto attrs = parseAttributeBlock(block({"DSN=a", "DBQ=/x/y.mdb", "PWD="}) + "IGNORED=1");
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[1].key, "DBQ");
  EXPECT_EQ(attrs[1].value, "/x/y.mdb");
  // "PWD=" is kept as a pair with an empty value, not dropped.
  EXPECT_EQ(attrs[2].value, "");
}

TEST(DsnAttributes, MapsTheAccessAttributesToTheSqliteDriver) {
  std::string error;
  const auto def = mapDsnAttributes(
      parseAttributeBlock(block({"DSN=KRV-UPD-TO", "UID=Admin", "PWD=secret", "DESCRIPTION=Download access",
                                 "DBQ=/data/t.mdb", "DRIVER=ODBCJT32.DLL", "READONLY=0", "EXCLUSIVE=1",
                                 "MAXBUFFERSIZE=1024", "THREADS=20"})),
      error);
  ASSERT_TRUE(def) << error;
  EXPECT_EQ(def->name, "KRV-UPD-TO");
  EXPECT_EQ(valueOf(*def, "Database"), "/data/t.mdb");
  EXPECT_EQ(valueOf(*def, "Description"), "Download access");
  EXPECT_EQ(valueOf(*def, "ReadOnly"), "0");
  EXPECT_EQ(valueOf(*def, "NoCreat"), "1");
  // No attribute sets a timeout, so the mapping fills in the default.
  EXPECT_EQ(valueOf(*def, "Timeout"), std::to_string(kDefaultLockTimeoutMs));
  // Credentials and the Access driver library are never written.
  for (const auto& [k, v] : def->entries) {
    EXPECT_NE(v, "secret");
    EXPECT_NE(v, "ODBCJT32.DLL");
    EXPECT_NE(k, "Driver");
  }
}

TEST(DsnAttributes, RefusesWhatCouldAddLinesOrSections) {
  struct Case {
    const char* what;
    std::string block;
  };
  const Case cases[] = {
      {"line feed in a value", block({"DSN=a", "DBQ=/x.mdb\nDriver=/tmp/evil.so"})},
      {"carriage return in a value", block({"DSN=a", "DESCRIPTION=x\r[other]"})},
      {"tab in a value", block({"DSN=a", "DBQ=/x\t.mdb"})},
      {"bracket in the name", block({"DSN=a]", "DBQ=/x.mdb"})},
      {"blank name", block({"DSN=   ", "DBQ=/x.mdb"})},
      {"no name", block({"DBQ=/x.mdb"})},
      {"semicolon in a key", block({"DSN=a", "DB;Q=/x.mdb"})},
  };
  for (const auto& c : cases) {
    std::string error;
    // A refusal must also fill the error, so each case is checked for both a failed result and a
    // reason.
    EXPECT_FALSE(mapDsnAttributes(parseAttributeBlock(c.block), error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace kx::sql
