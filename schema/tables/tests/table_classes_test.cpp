// The table classes on a version-4 database generated from the layout
// catalogue: defaults, key and update type by DBMS, bindings by symbol and by
// position, the special read accessors and the restricted twins.
#include <gtest/gtest.h>

#include "common/prompt.h"
#include "schema/field_catalogue.h"
#include "schema/table_catalogue.h"
#include "table_env.h"

namespace kx::schema {
namespace {

// Fixture for the table classes on the "KRV-CD32" data source: SetUp connects once, and open()
// wraps that connection in a PlainConnection carrying the DBMS and layout version that decide the
// key, update type and bindings of a class. Tables are given a raw pointer to the wrapper, so each
// wrapper is kept in m_access until the fixture is torn down. Boxes a table shows land in box,
// which most tests expect to stay empty.
class TableClassTest : public ::testing::Test {
 protected:
  test::TableEnv e;
  sql::Connection conn;
  test::RecordingBox box;
  // An ASSERT in SetUp ends the test before its body runs when the connection fails, and prints
  // the driver's status.
  void SetUp() override { ASSERT_TRUE(conn.connect("KRV-CD32", "admin", "")) << conn.status().describe(); }
  // Zero for dbms and dbVersion and nullopt for table and condition leave the class defaults in
  // force; for example, open("ZOR4_NGMA", 0, 3) asks for the version-3 layout, which binds
  // position 11.
  std::unique_ptr<SchemaTable> open(const char* cls, std::int16_t dbms = 0, std::int16_t dbVersion = 0,
                                    std::optional<std::string> table = {},
                                    std::optional<std::string> condition = {}) {
    // The wrapper is stored before createTable takes its address, so the pointer stays valid for
    // as long as the returned table lives.
    m_access.push_back(std::make_unique<PlainConnection>(conn, dbms, dbVersion));
    return createTable(cls, std::move(table), m_access.back().get(), std::move(condition), &box);
  }
  // Answers "<unbound>" for a position with no binding, so a failed expectation prints a readable
  // value instead of dereferencing a null field.
  static std::string specName(const SchemaTable& t, int n) {
    const DataField* f = t.dataField(n);
    return f ? f->spec->label().name : std::string("<unbound>");
  }

 private:
  // Owns every wrapper open() has made; it is released only with the fixture.
  std::vector<std::unique_ptr<PlainConnection>> m_access;
};

// With no connection the class opens its default data source itself and owns it; with a connection
// and a table name it opens nothing else.
TEST_F(TableClassTest, NoArgumentsOpenTheDefaultTableOnTheDefaultDataSource) {
  e.exec("insert into com_el (ntc_id, ntf_rsn, adm) values (7, 'N', 'F')");
  auto t = createTable("ZOR4_COM_EL", std::nullopt, nullptr, std::nullopt, &box);
  ASSERT_TRUE(t->isOpen()) << t->status()->describe();
  EXPECT_TRUE(t->ownsConnection());
  EXPECT_EQ(t->tableName(), "com_el");
  EXPECT_EQ(t->orderText(), "ntf_rsn, adm, sat_name, stn_name");
  EXPECT_EQ(t->hyperLabel(), HyperLabel::text("ZOR4_COM_EL", "ZOR4_COM_EL", "ZOR4_COM_EL", "ZOR4_COM_EL"));
  // On DBMS 0 com_el is keyed by its first column and takes update type 2.
  EXPECT_EQ(t->primaryKey(), std::vector<int>{1});
  EXPECT_EQ(t->scrollUpdateType(), 2);
  EXPECT_EQ(t->FCount(), 21);
  // Position 12 is bound by symbol: the spec keeps the lower-case column name, while the field
  // records the upper-case symbol.
  EXPECT_EQ(specName(*t, 12), "ntf_rsn");
  EXPECT_EQ(t->dataField(12)->name, "NTF_RSN");
  EXPECT_TRUE(t->dataField(12)->isSymbol);
  EXPECT_EQ(t->read("ntc_id"), Value::integer(7));
  EXPECT_TRUE(box.shown.empty());

  // A table of another name on a given connection: nothing else is opened.
  e.exec("create table com_el_copy as select * from com_el");
  auto given = open("ZOR4_COM_EL", 0, 0, "com_el_copy");
  ASSERT_TRUE(given->isOpen());
  EXPECT_FALSE(given->ownsConnection());
  EXPECT_EQ(given->tableName(), "com_el_copy");
}

// Each case pairs a class with a DBMS. On DBMS 0 the listed keys appear with update type 2; on
// DBMS 1 every key is empty, and the update type stays 2 for some classes and drops to 0 for
// others. Position 1 is bound in every case.
TEST_F(TableClassTest, KeyAndUpdateTypeFollowTheConnectionsDbms) {
  struct Case {
    const char* cls;
    std::int16_t dbms;
    std::vector<int> key;
    int updateType;
  } cases[] = {
      {"ZOR4_S_BEAM", 0, {1, 2, 3}, 2}, {"ZOR4_S_BEAM", 1, {}, 0},   {"ZOR4_STRAP", 0, {1, 2}, 2},
      {"ZOR4_STRAP", 1, {}, 2},         {"ZOR4_NGMA", 1, {}, 0},     {"ZOR4_HISTORY", 1, {}, 2},
      {"SAPS4_E_SRVCLS_V2", 1, {}, 2},  {"ZOR4_E_SRVCLS", 1, {}, 0}, {"ZOR4_PROVN", 0, {1, 2, 3, 4}, 2},
      {"RS49_NTWK_SYST", 0, {1}, 2},
  };
  // The second service-and-class class reads the other layout of e_srvcls.
  e.exec(
      "create table e_srvcls_v2 (grp_id INTEGER, stn_name VARCHAR(20), seq_no INTEGER, stn_cls VARCHAR(2),"
      " nat_srv VARCHAR(2))");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " DBMS " + std::to_string(c.dbms));
    // Only the second service-and-class class is pointed at e_srvcls_v2, the table created above;
    // every other class opens its default table.
    const bool v2 = std::string(c.cls) == "SAPS4_E_SRVCLS_V2";
    auto t = open(c.cls, c.dbms, 0, v2 ? std::optional<std::string>("e_srvcls_v2") : std::nullopt);
    ASSERT_TRUE(t->isOpen()) << t->status()->describe();
    EXPECT_EQ(t->primaryKey(), c.key);
    EXPECT_EQ(t->scrollUpdateType(), c.updateType);
    EXPECT_NE(t->dataField(1), nullptr);  // bound whatever the DBMS
  }
}

// A class that declares no key (any class on a connection whose DBMS is not
// 0, and the bare classes always) still writes the row it stands on.
TEST_F(TableClassTest, ClassesWithoutAKeyWriteTheCurrentRow) {
  // Rows 7 and 8 share ntf_rsn 'N', and the two hor_elev rows share ntc_id 1, so no value in these
  // columns names a single row.
  e.exec(
      "insert into com_el (ntc_id, ntf_rsn, adm) values (7, 'N', 'F'), (8, 'N', 'G');"
      "insert into hor_elev (ntc_id, azm, elev_ang) values (1, 10, 2.5), (1, 20, 3.5)");
  auto common = open("ZOR4_COM_EL", 1);
  ASSERT_TRUE(common->primaryKey().empty());
  // In the class order (ntf_rsn, then adm) the first row is ntc_id 7 with adm 'F'; Skip moves to
  // ntc_id 8 with adm 'G', and only that row becomes 'H'.
  ASSERT_TRUE(common->Skip());
  EXPECT_EQ(common->write("adm", Value::text("H")), Value::text("H"));
  EXPECT_FALSE(common->lastWriteError().has_value()) << common->lastWriteError()->message;

  // A new table stands on its first row, ntc_id 7, so its ntf_rsn becomes 'C'. The expected
  // "CF,NH" shows that each write reached its own row alone.
  auto bare = open("CAPS4_COM_EL", 0, 0, "com_el");
  EXPECT_EQ(bare->FIELDPUT(Symbol{"ntf_rsn"}, Value::text("C")), Value::text("C"));
  EXPECT_EQ(e.text("select group_concat(ntf_rsn || adm) from (select * from com_el order by rowid)"),
            "CF,NH");

  // The condition leaves only the azm 20 row, and its elev_ang changes from 3.5 to 4.5 while the
  // other row with the same ntc_id keeps 2.5.
  auto horizon = open("SAPS4_HOR_ELEV", 0, 0, "hor_elev", "azm > 15");
  EXPECT_EQ(horizon->FIELDPUT(Symbol{"elev_ang"}, Value::real(4.5)), Value::real(4.5));
  EXPECT_EQ(e.text("select group_concat(elev_ang) from (select * from hor_elev order by rowid)"), "2.5,4.5");
}

TEST_F(TableClassTest, KeyBySymbolsFollowsTheColumnsWhereverTheyStand) {
  e.exec(
      "create table aff2 (aff_ntc_id INTEGER, ntc_id INTEGER, coord_prov VARCHAR(12), agree_st VARCHAR(1),"
      " adm VARCHAR(3), ntwk_org VARCHAR(3), sat_name VARCHAR(20), long_nom DOUBLE)");
  // aff2 places the columns in its own order, and the key declared by symbols is resolved against
  // it: positions 2, 3, 4 and 1 hold ntc_id, coord_prov, agree_st and aff_ntc_id in this table.
  auto t = open("ZOR4_TR_AFF_NTW", 0, 0, "aff2");
  ASSERT_TRUE(t->isOpen());
  EXPECT_EQ(t->primaryKey(), (std::vector<int>{2, 3, 4, 1}));
  EXPECT_EQ(specName(*t, 1), "aff_ntc_id");
  EXPECT_EQ(t->dataField(1)->spec->label().caption, "Aff Ntc Id");
}

TEST_F(TableClassTest, UnknownColumnsAreBoundGenericallyAndMissingOnesSkipped) {
  e.exec(
      "create table com_el2 (ntc_id INTEGER, ntf_rsn VARCHAR(1), extra_amount DOUBLE, f_extra VARCHAR(1),"
      " adm VARCHAR(3), sat_name VARCHAR(20), stn_name VARCHAR(20));"
      "insert into com_el2 values (5, 'N', 1.5, 'Y', 'F', 'SAT', 'STN')");
  // com_el2 holds seven columns, two of which the class does not know: extra_amount (a DOUBLE)
  // gets the generic numeric spec of width 8, and f_extra, through its f_ prefix, gets the
  // one-character flag spec.
  auto t = open("ZOR4_COM_EL", 0, 0, "com_el2");
  ASSERT_TRUE(t->isOpen());
  EXPECT_EQ(t->FCount(), 7);
  EXPECT_EQ(specName(*t, 2), "ntf_rsn");
  EXPECT_EQ(specName(*t, 6), "sat_name");
  EXPECT_EQ(t->dataField(3)->spec->label().caption, "???");
  EXPECT_EQ(t->dataField(3)->spec->width(), 8);
  EXPECT_EQ(t->dataField(4)->spec->width(), 1);
  // The class reads a column the table lacks: the box, then NULL.
  EXPECT_EQ(t->read("sat_name"), Value::text("SAT"));
  // The class's accessor names prov, which com_el2 lacks; the read answers NULL and shows exactly
  // one FieldError box.
  EXPECT_TRUE(t->read("prov").isNull());
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].second, "Table: ZOR4_COM_EL\nField: PROV\nError Object is: FieldError");
}

// A condition the database rejects leaves a table class as a failed open
// does: the status names the rejection, no key, no binding, no row.
TEST_F(TableClassTest, RejectedConditionInstallsNoKeyOrBindings) {
  e.exec("insert into notice (ntc_id, adm) values (1, 'F')");
  // The condition names no real column, so the open fails. The status carries the driver's
  // message, the key and bindings stay empty, the update type is 0, and no box is shown until a
  // field is read.
  auto t = open("SAPS4_NOTICE", 0, 0, std::nullopt, "no_such_column = 1");
  ASSERT_TRUE(t->status().has_value());
  EXPECT_NE(t->status()->message.find("no_such_column"), std::string::npos) << t->status()->describe();
  EXPECT_TRUE(t->primaryKey().empty());
  EXPECT_EQ(t->scrollUpdateType(), 0);
  EXPECT_EQ(t->dataField(1), nullptr);
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(TableClassTest, FailedOpenSetsOrderAndLabelButNoKeyOrBindings) {
  // Order text and hyper label are set before the open is tried, so they survive a table that does
  // not exist, while the key and bindings do not.
  auto t = open("ZOR4_ORBIT", 0, 0, "no_such_table");
  ASSERT_FALSE(t->isOpen());
  EXPECT_EQ(t->orderText(), "ntc_id,orb_id");
  EXPECT_EQ(t->hyperLabel().name, "ZOR4_ORBIT");
  EXPECT_TRUE(t->primaryKey().empty());
  EXPECT_EQ(t->scrollUpdateType(), 0);
  EXPECT_EQ(t->dataField(1), nullptr);
}

TEST_F(TableClassTest, PositionalBindingAndTheLaterLayoutColumns) {
  // With layout version 2 position 11 stays unbound. Version 3 binds it by position (isSymbol
  // false), with the lower-case field name and an upper-case label name.
  auto old = open("ZOR4_NGMA", 0, 2);
  auto later = open("ZOR4_NGMA", 0, 3);
  EXPECT_EQ(specName(*old, 10), "stn_name");
  EXPECT_EQ(old->dataField(11), nullptr);
  EXPECT_EQ(later->dataField(11)->name, "f_cmp_rec");
  EXPECT_FALSE(later->dataField(11)->isSymbol);
  EXPECT_EQ(later->dataField(11)->spec->label().name, "F_CMP_REC");

  // ZOR4_S_AS_STN binds long_nom at position 8 only when version 3 is asked for; version 0 leaves
  // it unbound.
  auto stations = open("ZOR4_S_AS_STN", 0, 0);
  EXPECT_EQ(stations->dataField(8), nullptr);
  EXPECT_EQ(open("ZOR4_S_AS_STN", 0, 3)->dataField(8)->name, "long_nom");
}

TEST_F(TableClassTest, AccessorsAddressBySymbolOrByPosition) {
  e.exec(
      "insert into e_srvcls values (100000001, 4, 1, 'FX', 'CV');"
      "insert into e_as_stn (grp_id, seq_no, stn_name, rcp_type) values (100000001, 1, 'ALPHA', 'R')");
  // In this layout the accessor stn_name reads position 2, which holds 4 in the inserted row;
  // nat_srv reads 'CV' from the last column.
  auto srv = open("ZOR4_E_SRVCLS");
  // stn_name reads and writes position 2, the sequence column of this layout.
  EXPECT_EQ(srv->read("stn_name"), Value::integer(4));
  EXPECT_EQ(srv->read("nat_srv"), Value::text("CV"));

  auto estn = open("ZOR4_E_AS_STN");
  EXPECT_EQ(estn->read("stn_name"), Value::text("ALPHA"));
  EXPECT_EQ(estn->read("rcp_type"), Value::text("R"));
  EXPECT_EQ(estn->write("stn_name", Value::text("BETA")), Value::text("BETA"));
  EXPECT_EQ(e.text("select stn_name from e_as_stn"), "BETA");

  // dgso has a read accessor but no write accessor, so writing it throws std::invalid_argument, as
  // reading an accessor a class lacks (long_asc on ZOR4_ORBIT) does.
  EXPECT_TRUE(estn->hasReadAccessor("dgso"));
  EXPECT_FALSE(estn->hasWriteAccessor("dgso"));
  EXPECT_THROW(estn->write("dgso", Value::integer(1)), std::invalid_argument);
  EXPECT_THROW(open("ZOR4_ORBIT")->read("long_asc"), std::invalid_argument);
}

// The cases show that a blank pux_part (empty, NULL, tab, CR or LF) reads as "ss" when pux_no is
// nonzero. With pux_no 0 or NULL a blank part keeps its stored text, and NULL together with NULL
// stays NULL. A part that is not blank is always returned as stored.
TEST_F(TableClassTest, PuxPartDefaultsToSsForPublishedNotices) {
  struct Case {
    const char* part;
    const char* number;
    Value shown;
  } cases[] = {
      {"''", "2512", Value::text("ss")},
      {"null", "2512", Value::text("ss")},
      {"''", "0", Value::text("")},
      {"''", "null", Value::text("")},
      {"null", "null", Value()},
      {"'A'", "2512", Value::text("A")},
      {"'A'", "0", Value::text("A")},
      // Tabs and line ends are empty as blanks are.
      {"char(9)", "2512", Value::text("ss")},
      {"char(13)", "2512", Value::text("ss")},
      {"char(10)", "2512", Value::text("ss")},
      {"char(9)", "0", Value::text("\t")},
  };
  // A new ntc_id for each case and the delete before it leave exactly one row in com_el for the
  // read.
  int id = 1;
  for (const auto& c : cases) {
    e.exec("delete from com_el; insert into com_el (ntc_id, pux_part, pux_no) values (" +
           std::to_string(id++) + ", " + c.part + ", " + c.number + ")");
    // A fresh table for each case, standing on its first row, reads the row just inserted.
    auto t = open("ZOR4_COM_EL");
    EXPECT_EQ(t->read("pux_part"), c.shown) << c.part << " " << c.number;
  }
  // The notice table reads it plainly.
  e.exec("insert into notice (ntc_id, pux_part, pux_no) values (1, '', 2512)");
  // The same empty part with a nonzero number stays "" through ZOR4_NOTICE: only ZOR4_COM_EL
  // applies the default.
  EXPECT_EQ(open("ZOR4_NOTICE")->read("pux_part"), Value::text(""));
}

TEST_F(TableClassTest, PlanIdReadsAsThePlanName) {
  struct Case {
    const char* code;
    const char* reason;
    const char* shown;
  } cases[] = {
      {"null", "'B'", "ARTICLE 2A"},   {"'NIL'", "'B'", "ARTICLE 2A"}, {"null", "'N'", ""},
      {"' 30B1 '", "'N'", "ALOT64AE"}, {"'A30B'", "'B'", "A30B"},      {"'XXXX'", "'N'", ""},
      {"'00DN'", "null", "WRC-00 DL"},
  };
  // Each case stores one code and reason pair; the read maps the stored code to a plan name, and
  // the reason decides the answer when the code is NULL or 'NIL'.
  for (const auto& c : cases) {
    e.exec(std::string("delete from com_el; insert into com_el (ntc_id, plan_id, ntf_rsn) values (1, ") +
           c.code + ", " + c.reason + ")");
    EXPECT_EQ(open("ZOR4_COM_EL")->read("plan_id"), Value::text(c.shown)) << c.code << " " << c.reason;
  }
  // Only an absent code asks for the notification reason.
  int asked = 0;
  // planName takes the reason as a callable and calls it only when it needs it; with a code
  // present the counter stays at 0.
  EXPECT_EQ(planName(Value::text("30AB"),
                     [&] {
                       ++asked;
                       return Value::text("B");
                     }),
            "WRC-97 FL17");
  EXPECT_EQ(asked, 0);
  // The write is plain: it stores the code.
  auto t = open("ZOR4_COM_EL");
  // The write stores the given code as it is, without the mapping the read applies.
  t->write("plan_id", Value::text("30B2"));
  EXPECT_EQ(e.text("select plan_id from com_el"), "30B2");
}

TEST_F(TableClassTest, RestrictedTwinsAddTheCallersCondition) {
  e.exec("insert into notice (ntc_id, adm) values (1, 'F'), (2, 'D'), (3, 'F')");
  // The restricted twin keeps its own class name but uses the notice table, key and hyper label;
  // its condition leaves the two 'F' rows of three.
  auto twin = open("SAPS4_NOTICE", 0, 0, std::nullopt, "adm = 'F'");
  ASSERT_TRUE(twin->isOpen());
  EXPECT_EQ(twin->className(), "SAPS4_NOTICE");
  EXPECT_EQ(twin->whereText(), "adm = 'F'");
  EXPECT_EQ(twin->rowCount(), 2u);
  EXPECT_EQ(twin->tableName(), "notice");
  EXPECT_EQ(twin->hyperLabel().name, "ZOR4_NOTICE");
  EXPECT_EQ(twin->primaryKey(), std::vector<int>{1});

  // A condition of blanks only is dropped, so all three rows are counted.
  auto blank = open("SAPS4_NOTICE", 0, 0, std::nullopt, "  ");
  EXPECT_EQ(blank->whereText(), "");
  EXPECT_EQ(blank->rowCount(), 3u);
  // Only a restricted twin accepts a condition; passing one to ZOR4_NOTICE throws
  // std::invalid_argument.
  EXPECT_THROW(open("ZOR4_NOTICE", 0, 0, std::nullopt, "adm = 'F'"), std::invalid_argument);

  // The bare twins: the caller names the table; nothing of a class is added.
  e.exec("insert into hor_elev (ntc_id, azm, elev_ang) values (1, 10, 2.5), (1, 20, 3.5)");
  // The bare twin adds no order, binding or label, yet its condition still narrows hor_elev to the
  // azm 20 row.
  auto horizon = open("SAPS4_HOR_ELEV", 0, 0, "hor_elev", "azm > 15");
  ASSERT_TRUE(horizon->isOpen());
  ASSERT_TRUE(horizon->Seek());
  EXPECT_EQ(horizon->rowCount(), 1u);
  EXPECT_EQ(horizon->orderText(), "");
  EXPECT_EQ(horizon->dataField(1), nullptr);
  EXPECT_EQ(horizon->hyperLabel().name, "");
  // The bare twin has no default table, so without a table name it cannot open.
  EXPECT_FALSE(open("SAPS4_HOR_ELEV")->isOpen());  // no default table
  // The class name is given in lower case here and still opens; the bare class declares no key and
  // no accessors.
  auto bare = open("caps4_com_el", 0, 0, "com_el");
  EXPECT_TRUE(bare->isOpen());
  EXPECT_TRUE(bare->primaryKey().empty());
  EXPECT_FALSE(bare->hasReadAccessor("ntc_id"));
}

// The bare twin stands on its first row when it is made, as every class
// does. A condition the database rejects is in its status at once, and a read
// of it shows the field-read box (through the prompt service when the caller
// supplies no box) instead of answering a silent NULL.
TEST_F(TableClassTest, BareTwinStandsOnItsFirstRowAndReportsARejectedCondition) {
  e.exec("insert into hor_elev (ntc_id, azm, elev_ang) values (1, 10, 2.5), (1, 20, 3.5)");
  auto horizon = open("SAPS4_HOR_ELEV", 0, 0, "hor_elev", "azm > 15");
  ASSERT_FALSE(horizon->status().has_value()) << horizon->status()->describe();
  // FIELDGET is called without a Seek and still answers the first row under the condition, the azm
  // 20 row with 3.5.
  EXPECT_DOUBLE_EQ(horizon->FIELDGET(Symbol{"elev_ang"}).asReal(), 3.5);
  EXPECT_TRUE(box.shown.empty());

  // No box is passed to createTable here, so the read failures below go through the scripted
  // prompter, as Info boxes.
  ScriptedPrompter prompter;
  // A wrapper with DBMS 1, shared by both classes in the loop.
  PlainConnection access(conn, 1);
  for (const char* cls : {"SAPS4_HOR_ELEV", "SAPS4_NOTICE"}) {
    SCOPED_TRACE(cls);
    const bool bare = std::string(cls) == "SAPS4_HOR_ELEV";
    auto rejected = createTable(cls, bare ? std::optional<std::string>("hor_elev") : std::nullopt, &access,
                                "no_such_column > 15");
    ASSERT_TRUE(rejected->status().has_value());
    EXPECT_NE(rejected->status()->message.find("no_such_column"), std::string::npos);
    EXPECT_TRUE(rejected->eof());
    // The rejected condition leaves no row, so this read answers NULL and shows one QueryError box
    // per class.
    EXPECT_TRUE(rejected->FIELDGET(Symbol{"ntc_id"}).isNull());
  }
  ASSERT_EQ(prompter.boxes().size(), 2u);
  for (const BoxRequest& shown : prompter.boxes()) {
    EXPECT_EQ(shown.kind, BoxKind::Info);
    EXPECT_EQ(shown.title, "Database Field Access Error");
  }
  EXPECT_EQ(prompter.boxes()[0].text, "Table: SAPS4_HOR_ELEV\nField: NTC_ID\nError Object is: QueryError");
  EXPECT_EQ(prompter.boxes()[1].text, "Table: SAPS4_NOTICE\nField: NTC_ID\nError Object is: QueryError");
  // The fixture's recording box was not given to these tables, so it stays empty.
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(TableClassTest, ProviderReportsEveryColumnItDoesNotKnow) {
  e.exec(
      "create table provider2 (rs49ntc_id INTEGER, seq_no INTEGER, lsp_name VARCHAR(20), launch_site "
      "VARCHAR(20), d_other TIMESTAMP)");
  // Opening the provider reports, in one box each and in column order, every column the class does
  // not know: launch_site and d_other. lsp_name is known and binds to its own spec.
  auto t = open("RS49_PROVIDER", 0, 0, "provider2");
  ASSERT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(box.shown[0], (std::pair<std::string, std::string>{"RES49 Provider Server error",
                                                               "Unknown field:LAUNCH_SITE"}));
  EXPECT_EQ(box.shown[1].second, "Unknown field:D_OTHER");
  EXPECT_EQ(t->dataField(4)->spec->label().caption, "???");
  // The d_ prefix makes the unknown d_other a date field.
  EXPECT_EQ(t->dataField(5)->spec->type(), 'D');
  EXPECT_EQ(specName(*t, 3), "lsp_name");
}

TEST_F(TableClassTest, ColumnListAndBackquotedNamesOfTheAttachmentTable) {
  e.exec(
      "create table diag_grp (grp_id INTEGER, diag_type VARCHAR(1), diag_no INTEGER, attch_no INTEGER, "
      "later VARCHAR(5));"
      "insert into diag_grp values (100000001, 'A', 3, 4, 'x')");
  // The class reads a listed set of columns from the backquoted table name, so the extra column
  // later is never fetched and FCount is 4.
  auto t = open("ZOR4_DIAG_GRP");
  ASSERT_TRUE(t->isOpen()) << t->status()->describe();
  EXPECT_EQ(t->tableName(), "`diag_grp`");
  EXPECT_EQ(t->FCount(), 4);
  EXPECT_EQ(t->dataField(1)->name, "grp_id");
  EXPECT_EQ(t->read("attch_no"), Value::integer(4));
  EXPECT_EQ(t->hyperLabel().help, "Diagram and attachment numbers for the group level");
}

// The group diagrams are a table of layout 7 (the version-7 conversion
// creates their rows from the group's diagram columns): the class opens the
// table of a version-7 database through its default data source, and on an
// earlier one its open fails without binding anything.
TEST(AttachmentTableClass, OpensOnVersionSevenDatabases) {
  test::TableEnv e;
  test::RecordingBox box;
  // Each pass writes a container of the given layout and points KRV-CD32 at it, so the default
  // open in createTable reaches that file; only the version-7 container holds diag_grp.
  for (const char* version : {"4", "5", "6.1", "7"}) {
    SCOPED_TRACE(version);
    const auto file = e.env.root() / (std::string("v") + version + ".mdb");
    layout::writeContainer(version, file);
    sql::registerSqliteDataSource("KRV-CD32", file.string());
    const bool holdsTable = std::string(version) == "7";
    if (holdsTable)
      test::sqliteExec(file,
                       "insert into diag_grp (grp_id, diag_type, diag_no, attch_no) values (5, 'SA', 2, 9)");
    auto t = createTable("ZOR4_DIAG_GRP", std::nullopt, nullptr, std::nullopt, &box);
    ASSERT_EQ(t->isOpen(), holdsTable) << (t->status() ? t->status()->describe() : "");
    // On the earlier layouts the open fails and nothing is bound.
    if (!holdsTable) {
      EXPECT_EQ(t->dataField(1), nullptr);
      continue;
    }
    EXPECT_EQ(t->read("diag_type"), Value::text("SA"));
    EXPECT_EQ(t->read("attch_no"), Value::integer(9));
    EXPECT_EQ(t->write("diag_no", Value::integer(3)), Value::integer(3));
  }
}

TEST_F(TableClassTest, PositionalClassesBindAndReadByPositionWhateverTheNames) {
  // strap with its columns in another order: beam_dn and beam_up swapped.
  e.exec(
      "create table strap2 (ntc_id INTEGER, strp_id INTEGER, act_code VARCHAR(1), beam_dn VARCHAR(4),"
      " beam_up VARCHAR(4), freq_symup VARCHAR(1), freq_up DOUBLE, freq_symdn VARCHAR(1), freq_dn DOUBLE);"
      "insert into strap2 values (1, 1, 'A', 'DOWN', 'UP', 'G', 1.0, 'G', 2.0)");
  auto strap = open("ZOR4_STRAP", 0, 0, "strap2");
  // ZOR4_STRAP binds by position, so position 4 keeps the class's name beam_up even though strap2
  // stores beam_dn there, and reading beam_up returns 'DOWN'.
  EXPECT_EQ(strap->dataField(4)->name, "beam_up");
  EXPECT_EQ(strap->dataField(4)->spec->label().name, "beam_up");
  EXPECT_EQ(strap->read("beam_up"), Value::text("DOWN"));

  // The e_srvcls layout of version 4: stn_name is the sequence column.
  e.exec("insert into e_srvcls values (100000001, 4, 1, 'FX', 'CV')");
  auto srv = open("ZOR4_E_SRVCLS");
  // The stn_name accessor writes position 2, which is the seq_e_as column, so the new value reads
  // back through either name.
  EXPECT_EQ(srv->write("stn_name", Value::integer(6)), Value::integer(6));
  EXPECT_EQ(srv->read("seq_e_as"), Value::integer(6));
  EXPECT_EQ(e.text("select seq_e_as from e_srvcls"), "6");

  // Bound by name, read by position.
  e.exec(
      "create table provider2 (seq_no INTEGER, rs49ntc_id INTEGER, lsp_name VARCHAR(20));"
      "insert into provider2 values (2, 900, 'L')");
  auto provider = open("RS49_PROVIDER", 0, 0, "provider2");
  // RS49_PROVIDER binds its specs by name, which puts seq_no at position 1, yet its rs49ntc_id
  // accessor reads position 1 and returns 2 rather than 900.
  EXPECT_EQ(provider->dataField(1)->spec->label().name, "seq_no");
  EXPECT_EQ(provider->read("rs49ntc_id"), Value::integer(2));
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(TableClassTest, SpecificationsBuiltInPlace) {
  e.exec(
      "create table e_ant2 (ntc_id INTEGER, emi_rcp VARCHAR(1), beam_name VARCHAR(8), sr_type VARCHAR(1))");
  struct Case {
    const char* cls;
    const char* table;
    const char* column;
    const char* caption;
    char type;
    int width, decimals;
  } cases[] = {
      {"ZOR4_S_BEAM", nullptr, "sr_type", "sensor type", 'C', 1, 0},
      {"ZOR4_E_ANT", "e_ant2", "sr_type", "???", 'C', 20, 0},
      {"ZOR4_GRP", nullptr, "sensitivity", "sensitivity", 'N', 6, 1},
      {"ZOR4_GRP", nullptr, "plan_categ", "plan category", 'C', 4, 0},
      {"ZOR4_NOTICE", nullptr, "f_rs46", "rs46 flag", 'C', 1, 0},
      {"ZOR4_PROVN", nullptr, "coord_st", "coord_st", 'C', 1, 0},
      {"ZOR4_PROVN", nullptr, "ctry", "Country", 'C', 3, 0},
      {"ZOR4_EMISS", nullptr, "pulse_rep", "pulse rep", 'N', 12, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.column);
    auto t = open(c.cls, 0, 0, c.table ? std::optional<std::string>(c.table) : std::nullopt);
    // positionOf answers 0 or less for a missing column; the ASSERT stops the case before
    // dataField is dereferenced.
    const int n = t->positionOf(Symbol{c.column});
    ASSERT_GT(n, 0);
    const FieldSpec& spec = *t->dataField(n)->spec;
    EXPECT_EQ(spec.label().caption, c.caption);
    EXPECT_EQ(spec.type(), c.type);
    EXPECT_EQ(spec.width(), c.width);
    EXPECT_EQ(spec.decimals(), c.decimals);
  }
  auto provision = open("ZOR4_PROVN");
  const auto& label = provision->dataField(provision->positionOf(Symbol{"coord_st"}))->spec->label();
  EXPECT_TRUE(label.isSymbol);
  // coord_st is labelled as a symbol and carries no help text.
  EXPECT_FALSE(label.help);

  auto beam = open("ZOR4_S_BEAM");
  const DataField* low = beam->dataField(beam->positionOf(Symbol{"freq_min"}));
  const DataField* high = beam->dataField(beam->positionOf(Symbol{"freq_max"}));
  // freq_min and freq_max each get their own spec object, even though the two labels compare
  // equal.
  EXPECT_NE(low->spec.get(), high->spec.get());
  EXPECT_EQ(low->spec->label(), high->spec->label());
}

TEST_F(TableClassTest, RowsComeInTheClassesOrder) {
  // seq_no values go in as 1, 3 and 2. ZOR4_GPUB_SSN delivers them as 3, 2, 1, and ZOR4_HISTORY
  // stands first on seq_no 2.
  e.exec(
      "insert into gpub_ssn (grp_id, seq_no) values (100000001, 1), (100000001, 3), (100000001, 2);"
      "insert into history (ntc_id, seq_no) values (1, 1), (1, 2)");
  auto publications = open("ZOR4_GPUB_SSN");
  std::string seen;
  // Each pass reads the current row and steps on until eof, so seen records the full delivery
  // order.
  for (; !publications->eof(); publications->Skip()) seen += publications->read("seq_no").asText();
  EXPECT_EQ(seen, "321");
  EXPECT_EQ(open("ZOR4_HISTORY")->read("seq_no"), Value::integer(2));
}

// Every table class opens its table of the version-4 database, and every
// column it names gets the field specification its row names.
TEST_F(TableClassTest, EveryTableClassOpensTheVersion4Database) {
  // Walks every row of the table catalogue, skipping the class whose table exists only in later
  // layouts and the class for the other e_srvcls layout.
  for (const TableRow& row : tableRows()) {
    // A table of a later layout, and the other layout of e_srvcls.
    if (std::string(row.className) == "ZOR4_DIAG_GRP" || std::string(row.className) == "SAPS4_E_SRVCLS_V2")
      continue;
    SCOPED_TRACE(row.className);
    // Version 3 is asked for so that the later-layout columns are bound and checked as well.
    auto t = open(row.className, 0, 3);
    ASSERT_TRUE(t->isOpen()) << t->status()->describe();
    int bound = 0;
    // Scans at least 40 positions; dataField answers nullptr where nothing is bound, and those
    // positions are skipped.
    for (int n = 1; n <= std::max(t->FCount(), 40); ++n) {
      const DataField* field = t->dataField(n);
      if (!field) continue;
      ++bound;
      for (const ColumnRow& column : row.columns) {
        // Only catalogue columns marked isCase that name a spec are compared. Both names pass
        // through HyperLabel::symbol, so a field and a column match whatever the case of their
        // names.
        if (!column.isCase || !column.spec ||
            HyperLabel::symbol(column.column).name != HyperLabel::symbol(field->name).name)
          continue;
        EXPECT_EQ(field->spec->label().name, makeFieldSpec(*findFieldRow(column.spec))->label().name)
            << field->name;
      }
    }
    // A class that binds by symbol must bind every column of its table.
    if (row.binding == Binding::BySymbol) {
      EXPECT_EQ(bound, t->FCount());
    }
  }
  EXPECT_TRUE(box.shown.empty());
}

}  // namespace
}  // namespace kx::schema
