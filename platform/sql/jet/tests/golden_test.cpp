// Jet text in, SQLite text out: one row per statement form the system composes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_context.h"
#include "jet/translator.h"

namespace kx::jet {
namespace {

using test::goldenContext;

// One golden row: a statement of the source dialect and exactly what translation must produce from
// it. The tables below build rows by aggregate initialisation, as {name, jet, sqlite} or {name,
// jet, sqlite, attach}, so the order of these fields fixes the meaning of every row. Swapping name
// and jet would still compile, because both are const char*, and every row would then translate
// its label and print its input as the label.
struct Golden {
  // Label streamed into every failure message, so it should say which statement form the row
  // covers. Nothing here checks that labels are unique, so two rows with one label would be told
  // apart only by their expected texts.
  const char* name;
  const char* jet;
  // Expected statements in order. One Jet statement may become several: the two-table gpub update
  // becomes two UPDATEs, each on one alias. The whole vector is compared, so a missing, extra or
  // reordered statement fails the row, as does any difference in spacing, case or collation.
  std::vector<std::string> sqlite;
  // Expected new attachments, in the text form built by attachments(). Left at its empty default,
  // the row asserts that translation attached nothing. Every row that reads or writes another file
  // must therefore list that file, or it fails even when its statements match.
  std::vector<std::string> attach = {};  // "alias file" or "alias file rw"
};

// Flattens the attachments a translation reported into strings that can be compared with
// Golden::attach. It keeps the order of t.attach, and vector comparison is order-sensitive, so a
// row naming two files must list them in the order the translator attached them.
std::vector<std::string> attachments(const Translation& t) {
  std::vector<std::string> out;
  // Alias and file are joined by one blank, and " rw" is added only when writable is set. A source
  // read from gives "src1 /data/src_v6.mdb"; a file inserted into gives "src1 /data/tmp.mdb rw".
  // The flag is part of the expected text, so a file attached read-only where a writable one is
  // wanted fails the row, and the reverse fails as well.
  for (const auto& a : t.attach) out.push_back(a.alias + " " + a.file + (a.writable ? " rw" : ""));
  return out;
}

const std::string kSrc = "in 'c:\\krv\\SRC_V6.mdb'";
// Expected attachment of the source file that most transfer and repair rows read. goldenContext
// resolves a path by keeping what follows its last slash or backslash, lower-casing it and
// prefixing /data/, so c:\krv\SRC_V6.mdb becomes /data/src_v6.mdb. The alias is src1 because each
// row gets a new context. There is no " rw" because these rows only read from the file. Data
// source rows use another form: DSN=KRV-SRC is lowered and wrapped, giving /data/dsn-krv-src.db.
const std::string kSrcFile = "src1 /data/src_v6.mdb";

// Statements of the key lists, the table copy, the history and the counts.
const Golden kTransfer[] = {
    {"version select", "select * from krv_ooak", {"SELECT * FROM main.krv_ooak"}},
    {"version stamp with a date literal",
     "update krv_ooak set d_update = #2024/03/05 14:07:09#, comment='user:jdoe'",
     {"UPDATE main.krv_ooak SET d_update = '2024-03-05 14:07:09', comment = 'user:jdoe'"}},
    {"delete star", "delete * from ntc_upd", {"DELETE FROM main.ntc_upd"}},
    {"plain delete", "delete from grp_del", {"DELETE FROM main.grp_del"}},
    {"key list table",
     "CREATE TABLE ntc_upd (ntc_id INTEGER NOT NULL)",
     {"CREATE TABLE main.ntc_upd (ntc_id INTEGER NOT NULL)"}},
    {"key list index named per table",
     "CREATE UNIQUE INDEX PrimaryKey ON grp_del (grp_id)",
     {"CREATE UNIQUE INDEX main.grp_del_PrimaryKey ON grp_del (grp_id)"}},
    {"deleted keys from the source",
     "insert into ntc_del select * from ntc_del in 'c:\\krv\\SRC_V6.mdb'",
     {"INSERT INTO main.ntc_del SELECT * FROM src1.ntc_del"},
     {kSrcFile}},
    {"groups of deleted notices",
     "insert into grp_del select grp_id from grp where ntc_id in (select ntc_id from ntc_del)",
     {"INSERT INTO main.grp_del SELECT grp_id FROM main.grp WHERE ntc_id IN (SELECT ntc_id FROM "
      "main.ntc_del)"}},
    {"IN inside a subquery stays in the subquery",
     "insert into grp_del select grp_id from grp where ntc_id in (select distinct ntc_id from com_el in "
     "'c:\\krv\\SRC_V6.mdb' where adm='F' order by com_el.ntc_id)",
     {"INSERT INTO main.grp_del SELECT grp_id FROM main.grp WHERE ntc_id IN (SELECT DISTINCT ntc_id FROM "
      "src1.com_el WHERE adm = 'F' COLLATE NOCASE ORDER BY com_el.ntc_id)"},
     {kSrcFile}},
    {"updated groups from the source",
     "insert into grp_upd  select grp_id from grp in 'c:\\krv\\SRC_V6.mdb' where ntc_id in (select * from "
     "ntc_upd)",
     {"INSERT INTO main.grp_upd SELECT grp_id FROM src1.grp WHERE ntc_id IN (SELECT * FROM main.ntc_upd)"},
     {kSrcFile}},
    {"updated groups through a data source",
     "insert into grp_upd  select grp_id from grp in '' [ODBC;DSN=KRV-SRC;UID=u;PWD=p;] where ntc_id in "
     "(select * from ntc_upd)",
     {"INSERT INTO main.grp_upd SELECT grp_id FROM src1.grp WHERE ntc_id IN (SELECT * FROM main.ntc_upd)"},
     {"src1 /data/dsn-krv-src.db"}},
    {"ordered insert-select",
     "insert into grp_upd select grp_id from grp where ntc_id in (select * from ntc_upd) order by grp_id",
     {"INSERT INTO main.grp_upd SELECT grp_id FROM main.grp WHERE ntc_id IN (SELECT * FROM main.ntc_upd) "
      "ORDER BY grp_id"}},
    {"key load row", "insert into ntc_upd values (12345)", {"INSERT INTO main.ntc_upd VALUES (12345)"}},
    {"source count", "select count(*) from ntc_del", {"SELECT count(*) FROM main.ntc_del"}},
    {"default basis",
     "select  * from com_el order by com_el.ntc_id",
     {"SELECT * FROM main.com_el ORDER BY com_el.ntc_id"}},
    {"table copy",
     "insert into notice (ntc_id,adm,sat_name)  select ntc_id,adm,sat_name from notice in "
     "'c:\\krv\\SRC_V6.mdb'  where ntc_id in (select * from ntc_upd)",
     {"INSERT INTO main.notice (ntc_id, adm, sat_name) SELECT ntc_id, adm, sat_name FROM src1.notice WHERE "
      "ntc_id IN (SELECT * FROM main.ntc_upd)"},
     {kSrcFile}},
    {"table copy of e_stn renaming a column",
     "insert into e_stn (ntc_id,stn_name,attch_hor)  select ntc_id,stn_name,diag_hor from e_stn in "
     "'c:\\krv\\SRC_V6.mdb' ",
     {"INSERT INTO main.e_stn (ntc_id, stn_name, attch_hor) SELECT ntc_id, stn_name, diag_hor FROM "
      "src1.e_stn"},
     {kSrcFile}},
    {"table copy of e_ant with three renamed columns",
     "insert into e_ant (ntc_id,attch_e,attch_e_x,attch_crdn)  select ntc_id,diag_e,diag_e_x,diag_crdn from "
     "e_ant in 'c:\\krv\\SRC_V6.mdb' ",
     {"INSERT INTO main.e_ant (ntc_id, attch_e, attch_e_x, attch_crdn) SELECT ntc_id, diag_e, diag_e_x, "
      "diag_crdn FROM src1.e_ant"},
     {kSrcFile}},
    {"table copy of e_as_stn renaming the insert list",
     "insert into e_as_stn (grp_id,seq_no,attch_e)  select grp_id,seq_no,diag_e from e_as_stn in "
     "'c:\\krv\\SRC_V6.mdb' ",
     {"INSERT INTO main.e_as_stn (grp_id, seq_no, attch_e) SELECT grp_id, seq_no, diag_e FROM src1.e_as_stn"},
     {kSrcFile}},
    {"table copy of orbit rounding the height",
     "insert into orbit (ntc_id,orb_id,op_ht)  select ntc_id,orb_id,((op_ht*100)\\1)/100 as op_ht2 from "
     "orbit "
     "in 'c:\\krv\\SRC_V6.mdb' ",
     {"INSERT INTO main.orbit (ntc_id, orb_id, op_ht) SELECT ntc_id, orb_id, "
      "jet_div((jet_intdiv((jet_mul(op_ht, 100)), 1)), 100) AS op_ht2 FROM src1.orbit"},
     {kSrcFile}},
    {"multi-group selection",
     "insert into c2i_aggr (grp_id_up,grp_id)  select distinct grp_id_up,grp_id from c2i_aggr in "
     "'c:\\krv\\SRC_V6.mdb'  where ((grp_id_up in (select grp_id from grp_upd)) or    (grp_id    in (select "
     "grp_id from grp_upd)))",
     {"INSERT INTO main.c2i_aggr (grp_id_up, grp_id) SELECT DISTINCT grp_id_up, grp_id FROM src1.c2i_aggr "
      "WHERE "
      "((grp_id_up IN (SELECT grp_id FROM main.grp_upd)) OR (grp_id IN (SELECT grp_id FROM main.grp_upd)))"},
     {kSrcFile}},
    {"attached source through a data source",
     "insert into grp_lnk select grp_lnk.* from grp_lnk in '' [ODBC;DSN=ORA7;UID=scott;PWD=tiger;] ",
     {"INSERT INTO main.grp_lnk SELECT grp_lnk.* FROM src1.grp_lnk"},
     {"src1 /data/dsn-ora7.db"}},
    {"attached source through an attach string",
     "insert into grp_lnk select grp_lnk.* from grp_lnk in "
     "'ODBC;DSN=ORA7;' ",
     {"INSERT INTO main.grp_lnk SELECT grp_lnk.* FROM src1.grp_lnk"},
     {"src1 /data/dsn-ora7.db"}},
    {"purge",
     "delete from notice where ntc_id in (select * from ntc_del)",
     {"DELETE FROM main.notice WHERE ntc_id IN (SELECT * FROM main.ntc_del)"}},
    {"target count",
     "select count(*) from com_el where ntc_id in (select * from ntc_upd)",
     {"SELECT count(*) FROM main.com_el WHERE ntc_id IN (SELECT * FROM main.ntc_upd)"}},
    {"duplicates table", "drop table duplicates_notice", {"DROP TABLE main.duplicates_notice"}},
    {"duplicates select-into",
     "select distinct ntc_id into duplicates_notice from notice in 'c:\\krv\\SRC_V6.mdb' where ntc_id in "
     "(select distinct ntc_id from notice) order by ntc_id",
     {"SELECT jet_select_into('main', 'duplicates_notice', 'SELECT DISTINCT ntc_id FROM src1.notice WHERE "
      "ntc_id "
      "IN (SELECT DISTINCT ntc_id FROM main.notice) ORDER BY ntc_id')"},
     {kSrcFile}},
    {"history table",
     "CREATE TABLE upd_hist (d_update  DATE NOT NULL, oper_id   CHAR(20), f_success CHAR(1)) ",
     {"CREATE TABLE main.upd_hist (d_update TIMESTAMP NOT NULL, oper_id CHAR(20) COLLATE NOCASE CHECK "
      "(length(oper_id) <= 20), f_success CHAR(1) COLLATE NOCASE CHECK (length(f_success) <= 1))"}},
    {"history index with primary",
     "CREATE UNIQUE INDEX ByDate ON upd_hist (d_update) WITH PRIMARY",
     {"CREATE UNIQUE INDEX main.upd_hist_ByDate ON upd_hist (d_update)"}},
    {"history row",
     "insert into upd_hist values (#2024/03/05 14:07:09#,'jdoe','PC1','KRV7','c:\\krv\\src.mdb','T','N',"
     "'Update aborted')",
     {"INSERT INTO main.upd_hist VALUES ('2024-03-05 14:07:09', 'jdoe', 'PC1', 'KRV7', 'c:\\krv\\src.mdb', "
      "'T', "
      "'N', 'Update aborted')"}},
    {"history outcome",
     "update upd_hist set f_success='Y', comments='done' where d_update=#2024/03/05 14:07:09#",
     {"UPDATE main.upd_hist SET f_success = 'Y', comments = 'done' WHERE d_update = '2024-03-05 14:07:09'"}},
    {"source rows of a session list (Ingres text on Jet)",
     "select ntc_id, adm from notice where ntc_id in (1,2,3)",
     {"SELECT ntc_id, adm FROM main.notice WHERE ntc_id IN (1, 2, 3)"}},
    {"group ids moved down",
     "update grp set grp_id = (grp_id-200000000) where grp_id between 200000000 and 400000000",
     {"UPDATE main.grp SET grp_id = (jet_sub(grp_id, 200000000)) WHERE grp_id BETWEEN 200000000 AND "
      "400000000"}},
    {"added column",
     "alter table pl_strap add grp_id_dn varchar(8)",
     {"ALTER TABLE main.pl_strap ADD COLUMN grp_id_dn VARCHAR(8) COLLATE NOCASE CHECK (length(grp_id_dn) <= "
      "8)"}},
    {"added float column",
     "alter table pl_strap add pwr float4",
     {"ALTER TABLE main.pl_strap ADD COLUMN pwr FLOAT4"}},
};

// Statements of the adjustments and repairs.
const Golden kAdjustments[] = {
    {"text fix-up compares without case",
     "update notice set prov = '9.6', prov_desc='RS553' where prov='9.6-RES553' ",
     {"UPDATE main.notice SET prov = '9.6', prov_desc = 'RS553' WHERE prov = '9.6-RES553' COLLATE NOCASE"}},
    {"view over the source is temporary",
     "create view rs46FlagSet as select ntc_id, f_rs46 from notice in 'c:\\krv\\SRC_V6.mdb' where f_rs46='Y'",
     {"CREATE TEMP VIEW rs46FlagSet AS SELECT ntc_id, f_rs46 FROM src1.notice WHERE f_rs46 = 'Y' COLLATE "
      "NOCASE"},
     {kSrcFile}},
    {"join update with unqualified target",
     "update notice n, rs46FlagSet f set prov_desc = '9.11A' where n.ntc_id = f.ntc_id",
     {"UPDATE main.notice AS n SET prov_desc = '9.11A' FROM main.rs46FlagSet AS f WHERE n.ntc_id = "
      "f.ntc_id"}},
    {"QOLT publications moved",
     "update gpub set pux_no = pub_no, pub_no = NULL where pub_ref='QOLT1' or pub_ref='QOLT2' ",
     {"UPDATE main.gpub SET pux_no = pub_no, pub_no = NULL WHERE pub_ref = 'QOLT1' COLLATE NOCASE OR pub_ref "
      "= "
      "'QOLT2' COLLATE NOCASE"}},
    {"gpub update of two rows: two ordered statements",
     "update gpub g1, gpub g2 set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' where g1.grp_id=g2.grp_id and "
     "g2.seq_no=g1.seq_no+1 and g2.pub_ref='QOLT' and g1.ssn_type='B' and g2.ssn_type='B' ",
     {"UPDATE main.gpub AS g1 SET pux_no = g2.pub_no FROM main.gpub AS g2 WHERE g1.grp_id = g2.grp_id AND "
      "g2.seq_no = jet_add(g1.seq_no, 1) AND g2.pub_ref = 'QOLT' COLLATE NOCASE AND g1.ssn_type = 'B' "
      "COLLATE "
      "NOCASE AND "
      "g2.ssn_type = 'B' COLLATE NOCASE",
      "UPDATE main.gpub AS g2 SET pub_ref = 'xxx' WHERE EXISTS (SELECT 1 FROM main.gpub AS g1 WHERE "
      "g1.grp_id = "
      "g2.grp_id AND g2.seq_no = jet_add(g1.seq_no, 1) AND g2.pub_ref = 'QOLT' COLLATE NOCASE AND "
      "g1.ssn_type "
      "= 'B' COLLATE NOCASE AND g2.ssn_type = 'B' COLLATE NOCASE)"}},
    {"diagnostic rows with constants",
     "insert into diag_grp select grp_id, 'SA' as diag_type, area_no as diag_no, diag_area as attch_no, NULL "
     "as "
     "change_ts from grp in 'c:\\krv\\SRC_V6.mdb' where diag_area>0",
     {"INSERT INTO main.diag_grp SELECT grp_id, 'SA' AS diag_type, area_no AS diag_no, diag_area AS "
      "attch_no, "
      "NULL AS change_ts FROM src1.grp WHERE diag_area > 0"},
     {kSrcFile}},
    {"three-table join update",
     "update grp g, fdg_ref f, notice n set g.f_biu = 'C' where f.d_type ='J' and g.grp_id = f.grp_id and "
     "n.ntc_id = g.ntc_id and n.ntf_rsn = 'N'",
     {"UPDATE main.grp AS g SET f_biu = 'C' FROM main.fdg_ref AS f, main.notice AS n WHERE f.d_type = 'J' "
      "COLLATE "
      "NOCASE AND g.grp_id = f.grp_id AND n.ntc_id = g.ntc_id AND n.ntf_rsn = 'N' COLLATE NOCASE"}},
    {"join update with the target named second",
     "update fdg_ref f, grp g set g.d_rcv_start = f.d_fdg_rev where f.grp_id = g.grp_id and f.d_type ='Q' ",
     {"UPDATE main.grp AS g SET d_rcv_start = f.d_fdg_rev FROM main.fdg_ref AS f WHERE f.grp_id = g.grp_id "
      "AND "
      "f.d_type = 'Q' COLLATE NOCASE"}},
    {"nested delete",
     "delete * from fdg_ref where d_type ='J' and grp_id in (select distinct grp_id from grp where ntc_id in "
     "(select distinct ntc_id from notice where ntf_rsn = 'N')) ",
     {"DELETE FROM main.fdg_ref WHERE d_type = 'J' COLLATE NOCASE AND grp_id IN (SELECT DISTINCT grp_id FROM "
      "main.grp WHERE ntc_id IN (SELECT DISTINCT ntc_id FROM main.notice WHERE ntf_rsn = 'N' COLLATE "
      "NOCASE))"}},
    {"select-into of the repairs",
     "select grp_id, pux_no_1a, d_pux_1a into tempgrp from grp in 'c:\\krv\\SRC_V6.mdb' where pux_no_1a > 0 "
     "and "
     "((pux_no=0) or (pux_no is NULL)) order by grp_id",
     {"SELECT jet_select_into('main', 'tempgrp', 'SELECT grp_id, pux_no_1a, d_pux_1a FROM src1.grp WHERE "
      "pux_no_1a > 0 AND ((pux_no = 0) OR (pux_no IS NULL)) ORDER BY grp_id')"},
     {kSrcFile}},
    {"IN applies to every table of the FROM list",
     "select distinct s.plan_id, s.ntwk_pack from sat_sys_provn s, notice n in 'c:\\krv\\SRC_V6.mdb' where "
     "(s.plan_id = n.plan_id)  and  (s.ntwk_pack = n.ntwk_pack) and (n.ntc_id in (select ntc_id from "
     "ntc_upd))",
     {"SELECT DISTINCT s.plan_id, s.ntwk_pack FROM src1.sat_sys_provn AS s, src1.notice AS n WHERE "
      "(s.plan_id = "
      "n.plan_id) AND (s.ntwk_pack = n.ntwk_pack) AND (n.ntc_id IN (SELECT ntc_id FROM main.ntc_upd))"},
     {kSrcFile}},
    {"in without a blank",
     "insert into sat_sys_provn select * from sat_sys_provn in'c:\\krv\\SRC_V6.mdb' where plan_id='P'",
     {"INSERT INTO main.sat_sys_provn SELECT * FROM src1.sat_sys_provn WHERE plan_id = 'P' COLLATE NOCASE"},
     {kSrcFile}},
    {"FIRST aggregates with a join from the source",
     "INSERT INTO cmr_syst SELECT FIRST(c.ntc_id) AS ntc_id, 1 AS seq_no, FIRST(n.sat_name) AS sat_name FROM "
     "com_el AS c, ntwk_syst AS n IN 'c:\\krv\\SRC_V6.mdb' WHERE c.ntc_id IN (SELECT ntc_id FROM ntc_upd) "
     "GROUP BY "
     "c.ntc_id ORDER BY c.ntc_id",
     {"INSERT INTO main.cmr_syst SELECT first(c.ntc_id) AS ntc_id, 1 AS seq_no, first(n.sat_name) AS "
      "sat_name "
      "FROM src1.com_el AS c, src1.ntwk_syst AS n WHERE c.ntc_id IN (SELECT ntc_id FROM main.ntc_upd) GROUP "
      "BY "
      "c.ntc_id ORDER BY c.ntc_id"},
     {kSrcFile}},
    {"+ on text",
     "insert into gpub(grp_id, pub_ref) select grp_id, 'QOLT'+pux_part from tempgrp",
     {"INSERT INTO main.gpub (grp_id, pub_ref) SELECT grp_id, jet_add('QOLT', pux_part) FROM main.tempgrp"}},
    {"+ on a column may be date arithmetic",
     "update tempgrp set seq_1a = seq_max + 1, seq_max = seq_max + 1",
     {"UPDATE main.tempgrp SET seq_1a = jet_add(seq_max, 1), seq_max = jet_add(seq_max, 1)"}},
    {"division in floating point, failing on zero",
     "insert into x (a) select nrgy_dsp/1000 from y",
     {"INSERT INTO main.x (a) SELECT jet_div(nrgy_dsp, 1000) FROM main.y"}},
    {"like with ODBC wildcards",
     "update convert_s_beam set f_sub_type = 'C' where (ant_type like 'CB_%')",
     {"UPDATE main.convert_s_beam SET f_sub_type = 'C' WHERE (ant_type LIKE 'CB_%')"}},
    {"derived table keeps its own scope",
     "select x.n from (select ntc_id as n from notice) as x",
     {"SELECT x.n FROM (SELECT ntc_id AS n FROM main.notice) AS x"}},
    {"explicit join",
     "select n.adm from notice n inner join grp g on n.ntc_id = g.ntc_id",
     {"SELECT n.adm FROM main.notice AS n INNER JOIN main.grp AS g ON n.ntc_id = g.ntc_id"}},
};

// Statements the tools and users write.
const Golden kTools[] = {
    {"insert into another file",
     "insert into pub_ssn(ntc_id,seq_no) in 'c:\\temp\\tmp.mdb' select distinct ntc_id, 0 as seq_no from grp "
     "order by ntc_id",
     {"INSERT INTO src1.pub_ssn (ntc_id, seq_no) SELECT DISTINCT ntc_id, 0 AS seq_no FROM main.grp ORDER BY "
      "ntc_id"},
     {"src1 /data/tmp.mdb rw"}},
    {"update in another file",
     "update pub_ssn in 'c:\\temp\\tmp.mdb' set seq_no = 1 where ntc_id in (select ntc_id from notice)",
     {"UPDATE src1.pub_ssn SET seq_no = 1 WHERE ntc_id IN (SELECT ntc_id FROM main.notice)"},
     {"src1 /data/tmp.mdb rw"}},
    {"export select-into another file",
     "select ntc_id,adm into exp1 in 'c:\\temp\\x.mdb' from notice where adm = 'f'",
     {"SELECT jet_select_into('src1', 'exp1', 'SELECT ntc_id, adm FROM main.notice WHERE adm = ''f'' COLLATE "
      "NOCASE')"},
     {"src1 /data/x.mdb rw"}},
    {"user condition with Jet wildcards, dates and True",
     "select * from notice where sat_name like 'AB*' and adm like '[A-C]#?' and d_rcv > #1/31/2020# and f_x "
     "= "
     "True",
     {"SELECT * FROM main.notice WHERE sat_name LIKE 'AB%' AND jet_like(adm, '[A-C]#?') AND d_rcv > "
      "'2020-01-31 00:00:00' AND f_x = -1"}},
    {"not like, not in text list",
     "select adm from notice where adm not like 'F*' and ntwk_org not IN ('INM','IT')",
     {"SELECT adm FROM main.notice WHERE adm NOT LIKE 'F%' AND ntwk_org COLLATE NOCASE NOT IN ('INM', "
      "'IT')"}},
    {"double-quoted text and bracketed names",
     "select [sat name], \"it's\" & adm from [my table] where [order] = False",
     {"SELECT \"sat name\", jet_concat('it''s', adm) FROM main.\"my table\" WHERE \"order\" = 0"}},
    {"functions",
     "select UCase(adm), Len(sat_name), Left(adm, 2), IIf(a > 1, 'x', 'y'), Year(d_rcv) from t",
     {"SELECT jet_ucase(adm), jet_len(sat_name), jet_left(adm, 2), CASE WHEN a > 1 THEN 'x' ELSE 'y' END, "
      "jet_datepart('yyyy', d_rcv) FROM main.t"}},
    {"integer division and Mod",
     "select a \\ b, a Mod 3, -a from t",
     {"SELECT jet_intdiv(a, b), jet_mod(a, 3), -a FROM main.t"}},
    {"precedence kept where a rewrite changes the form",
     "select 10 - (4 - 1), a - (b - c), a * (b + c), not (a = 1 or b = 2) from t",
     {"SELECT 10 - (4 - 1), jet_sub(a, (jet_sub(b, c))), jet_mul(a, (jet_add(b, c))), -(NOT (a = 1 OR b = "
      "2)) "
      "FROM "
      "main.t"}},
    {"top",
     "select top 5 * from notice order by ntc_id",
     {"SELECT * FROM main.notice ORDER BY ntc_id LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY "
      "ntc_id) AS kx_rank FROM main.notice) WHERE kx_rank <= 5)"}},
    {"trailing semicolon", "select * from t;", {"SELECT * FROM main.t"}},
    {"minus minus is no comment",
     "select 1 --1, a --1, - -a from t",
     {"SELECT 1 - -1, jet_sub(a, -1), -(-a) FROM main.t"}},
    {"date arithmetic in user conditions goes to the extension",
     "select * from upd_hist where d_update > Date() - 30 and d_update + 1 < Now() and Now() - d_update >= "
     "0.5",
     {"SELECT * FROM main.upd_hist WHERE d_update > jet_sub((date('now', 'localtime') || ' 00:00:00'), 30) "
      "AND jet_add(d_update, 1) < datetime('now', 'localtime') AND jet_sub(datetime('now', 'localtime'), "
      "d_update) >= 0.5"}},
    {"text range without case, accented letters with their base letter",
     "select a from t where adm between 'a' and 'f'",
     {"SELECT a FROM main.t WHERE adm COLLATE JETTEXT BETWEEN 'a' AND 'f'"}},
};

// Access SQL users type in conditions and the SQL windows: the functions of
// the expression service, date literals, TOP with ties, and computed text,
// which compares, groups and sorts without regard to case; values written
// into date columns, and the types select-into gives.
const Golden kUserSql[] = {
    {"text functions",
     "select Right(sat_name, 3), InStr(sat_name, 'ab'), InStr(2, sat_name, 'ab', 0),"
     " InStrRev(sat_name, '-'), Left$(adm, 1), Mid(sat_name, 2, 3) from notice",
     {"SELECT jet_right(sat_name, 3), jet_instr(sat_name, 'ab'), jet_instr(2, sat_name, 'ab', 0),"
      " jet_instrrev(sat_name, '-'), jet_left(adm, 1), jet_mid(sat_name, 2, 3) FROM main.notice"}},
    {"more text functions",
     "select Space(2) & String(3, '*'), Replace(sat_name, '-', '_'), StrComp(adm, 'f'),"
     " StrReverse(adm), Asc(adm), Chr(65) from notice",
     {"SELECT jet_concat(jet_space(2), jet_string(3, '*')), jet_replace(sat_name, '-', '_'),"
      " jet_strcomp(adm, 'f'), jet_strreverse(adm), jet_asc(adm), jet_chr(65) FROM main.notice"}},
    {"Null tests",
     "select ntc_id from notice where IsNull(d_rcv) and Nz(prov) = '' and Nz(pwr, 0) > 1",
     {"SELECT ntc_id FROM main.notice WHERE CASE WHEN d_rcv IS NULL THEN -1 ELSE 0 END AND"
      " ifnull(prov, '') COLLATE NOCASE = '' AND ifnull(pwr, 0) COLLATE JETTEXT > 1"}},
    {"conversions",
     "select CStr(ntc_id), CLng(pwr), CInt(pwr), CDbl(adm), CSng(pwr), CDate('2024-01-15'),"
     " CBool(pwr), Val(prov), Str(pwr), Int(pwr), Fix(pwr) from notice",
     {"SELECT jet_cstr(ntc_id), jet_clng(pwr), jet_cint(pwr), jet_cdbl(adm), jet_csng(pwr),"
      " jet_cdate('2024-01-15'), jet_cbool(pwr), jet_val(prov), jet_str(pwr), jet_int(pwr),"
      " jet_fix(pwr) FROM main.notice"}},
    {"today, now and parts of dates",
     "select Date(), Now(), Time(), Year(d), Month(d), Day(d), Hour(d), Minute(d), Second(d),"
     " Weekday(d, 2) from t",
     {"SELECT (date('now', 'localtime') || ' 00:00:00'), datetime('now', 'localtime'), ('1899-12-30 '"
      " || time('now', 'localtime')), jet_datepart('yyyy', d), jet_datepart('m', d), jet_datepart('d', d),"
      " jet_hour(d), jet_minute(d), jet_second(d),"
      " jet_weekday(d, 2) FROM main.t"}},
    {"date arithmetic functions",
     "select DateAdd('m', 1, d), DateDiff('d', d, Now()), DatePart('ww', d), DateSerial(2024, 1,"
     " 31), DateValue(d), TimeSerial(17, 5, 9) from t",
     {"SELECT jet_dateadd('m', 1, d), jet_datediff('d', d, datetime('now', 'localtime')),"
      " jet_datepart('ww', d), jet_dateserial(2024, 1, 31), jet_datevalue(d), jet_timeserial(17, 5,"
      " 9) FROM main.t"}},
    {"Format",
     "select Format(d, 'yyyy-mm-dd'), Format(pwr, '#,##0.00'), Format(d, 'Short Date') from t",
     {"SELECT jet_format(d, 'yyyy-mm-dd'), jet_format(pwr, '#,##0.00'), jet_format(d, 'Short Date')"
      " FROM main.t"}},
    {"choices",
     "select IIf(pwr > 1, 'big', 'small'), Switch(pwr < 1, 'a', pwr < 2, 'b', True, 'c'),"
     " Choose(kind, 'x', 'y') from t",
     {"SELECT CASE WHEN pwr > 1 THEN 'big' ELSE 'small' END, CASE WHEN pwr < 1 THEN 'a' WHEN pwr < 2"
      " THEN 'b' WHEN -1 THEN 'c' END, CASE jet_fix(kind) WHEN 1 THEN 'x' WHEN 2 THEN 'y' END FROM"
      " main.t"}},
    {"mathematics",
     "select Abs(a), Sgn(a), Sqr(a), Round(a, 2), Exp(a), Log(a), Sin(a), Cos(a), Tan(a), Atn(a)"
     " from t",
     {"SELECT abs(a), jet_sgn(a), jet_sqr(a), jet_round(a, 2), jet_exp(a), jet_log(a), jet_sin(a),"
      " jet_cos(a), jet_tan(a), jet_atn(a) FROM main.t"}},
    {"date literals with AM/PM, a time alone, a month name",
     "select * from upd_hist where d_update between #1/2/2026 5:05:09 PM# and #1/2/2026 12:00 AM# or"
     " d_update = #17:05# or d_update = #15-Jan-2024#",
     {"SELECT * FROM main.upd_hist WHERE d_update BETWEEN '2026-01-02 17:05:09' AND '2026-01-02"
      " 00:00:00' OR d_update = '1899-12-30 17:05:00' OR d_update = '2024-01-15 00:00:00'"}},
    {"top keeps the ties of its order",
     "select top 3 adm, count(*) as n from notice group by adm order by count(*) desc",
     {"SELECT adm, count(*) AS n FROM main.notice GROUP BY adm ORDER BY count(*) DESC LIMIT (SELECT"
      " count(*) FROM (SELECT rank() OVER (ORDER BY count(*) DESC) AS kx_rank FROM main.notice GROUP"
      " BY adm) WHERE kx_rank <= 3)"}},
    {"top ordered by an alias and a position",
     "select top 2 Trim(sat_name) as s from notice order by s, 1",
     {"SELECT jet_trim(sat_name) AS s FROM main.notice ORDER BY s COLLATE JETTEXT, 1 COLLATE JETTEXT LIMIT"
      " (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY jet_trim(sat_name) COLLATE JETTEXT,"
      " jet_trim(sat_name) COLLATE JETTEXT) AS kx_rank FROM main.notice) WHERE kx_rank <= 2)"}},
    {"top of distinct rows",
     "select distinct top 2 Trim(adm) from notice order by Trim(adm) desc",
     {"SELECT DISTINCT jet_trim(adm) COLLATE NOCASE AS \"jet_trim(adm)\" FROM main.notice ORDER BY"
      " jet_trim(adm) COLLATE JETTEXT DESC LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY kx_1"
      " COLLATE JETTEXT DESC) AS kx_rank FROM (SELECT DISTINCT jet_trim(adm) COLLATE NOCASE AS kx_1 FROM"
      " main.notice)) WHERE kx_rank <= 2)"}},
    {"top without an order", "select top 5 * from notice", {"SELECT * FROM main.notice LIMIT 5"}},
    {"computed text groups without case and sorts in Jet's order",
     "select Trim(adm), count(*) from notice group by Trim(adm) order by Trim(adm)",
     {"SELECT jet_trim(adm), count(*) FROM main.notice GROUP BY jet_trim(adm) COLLATE NOCASE ORDER BY"
      " jet_trim(adm) COLLATE JETTEXT"}},
    {"text columns sort in Jet's order",
     "select oper_id from upd_hist order by oper_id desc, d_update",
     {"SELECT oper_id FROM main.upd_hist ORDER BY oper_id COLLATE JETTEXT DESC, d_update"}},
    {"distinct computed text without case, names kept",
     "select distinct adm & '', Mid(sat_name, 1, 2) as m from notice",
     {"SELECT DISTINCT jet_concat(adm, '') COLLATE NOCASE AS \"jet_concat(adm, '')\", jet_mid(sat_name,"
      " 1, 2) COLLATE NOCASE AS m FROM main.notice"}},
    {"joins and comparisons on expressions",
     "select a.ntc_id from notice a inner join grp b on Trim(a.adm) = Trim(b.adm) where UCase(a.adm)"
     " = LCase(b.adm)",
     {"SELECT a.ntc_id FROM main.notice AS a INNER JOIN main.grp AS b ON jet_trim(a.adm) COLLATE NOCASE ="
      " jet_trim(b.adm) WHERE jet_ucase(a.adm) COLLATE NOCASE = jet_lcase(b.adm)"}},
    {"derived table columns keep the collation",
     "select * from (select Trim(adm) as t from notice) as x where x.t in (select adm from grp)",
     {"SELECT * FROM (SELECT jet_trim(adm) COLLATE NOCASE AS t FROM main.notice) AS x WHERE x.t IN"
      " (SELECT adm FROM main.grp)"}},
    {"in, between and aggregates of computed text",
     "select ntc_id from notice where Trim(adm) in ('f', 'g') and Left(sat_name, 2) between 'a' and"
     " 'c' and Max(Trim(adm)) = 'x'",
     {"SELECT ntc_id FROM main.notice WHERE jet_trim(adm) COLLATE NOCASE IN ('f', 'g') AND"
      " jet_left(sat_name, 2) COLLATE JETTEXT BETWEEN 'a' AND 'c' AND max(jet_trim(adm) COLLATE NOCASE)"
      " COLLATE NOCASE = 'x'"}},
    {"text into a date column becomes a date",
     "insert into upd_hist (d_update, oper_id) values ('2024-01-15', '1/2/2026')",
     {"INSERT INTO main.upd_hist (d_update, oper_id) VALUES ('2024-01-15 00:00:00', '1/2/2026')"}},
    {"values into a date column by position and by parameter",
     "insert into upd_hist select Format(d, 'yyyy-mm-dd'), oper_id, 'N' from h",
     {"INSERT INTO main.upd_hist SELECT jet_store_date(jet_format(d, 'yyyy-mm-dd')), oper_id, 'N'"
      " FROM main.h"}},
    {"an updated date column converts what it is given",
     "update upd_hist set d_update = ?, oper_id = 'x' where oper_id = 'a'",
     {"UPDATE main.upd_hist SET d_update = jet_store_date(?), oper_id = 'x' WHERE oper_id = 'a'"
      " COLLATE NOCASE"}},
    {"select-into names the types of computed columns",
     "select ntc_id, 'x' as k, 1.5 as r, Trim(adm) as t, d_rcv + 1 as d into w from notice",
     {"SELECT jet_select_into('main', 'w', 'SELECT ntc_id, ''x'' AS k, 1.5 AS r, jet_trim(adm) AS t,"
      " jet_add(d_rcv, 1) AS d FROM main.notice', '|VARCHAR(255)|DOUBLE|VARCHAR(255)|')"}},
    {"a parenthesised join first in the list",
     "select n.ntc_id, p.pub_no from (notice n left join grp g on n.ntc_id = g.ntc_id) left join gpub p on"
     " g.grp_id = p.grp_id",
     {"SELECT n.ntc_id, p.pub_no FROM (main.notice AS n LEFT JOIN main.grp AS g ON n.ntc_id = g.ntc_id) LEFT"
      " JOIN main.gpub AS p ON g.grp_id = p.grp_id"}},
    {"a parenthesised join on the right",
     "select * from notice n inner join (grp g inner join gpub p on g.grp_id = p.grp_id) on n.ntc_id ="
     " g.ntc_id",
     {"SELECT * FROM main.notice AS n INNER JOIN (main.grp AS g INNER JOIN main.gpub AS p ON g.grp_id ="
      " p.grp_id) ON n.ntc_id = g.ntc_id"}},
    {"truth values read as values are -1",
     "select (1=1), Not 0, pwr > 5, IIf(a > 1 and b, 1, 0) from t where (pwr > 5) = True and not b",
     {"SELECT (-(1 = 1)), jet_not(0), -(pwr > 5), CASE WHEN a > 1 AND b THEN 1 ELSE 0 END FROM main.t WHERE"
      " (-(pwr > 5)) = -1 AND NOT b"}},
    {"a count of truths",
     "select -Sum(adm = 'F') from t",
     {"SELECT -sum(-(adm = 'F' COLLATE NOCASE)) FROM main.t"}},
    {"top in a subquery that reads the outer row",
     "select n.ntc_id, (select top 1 g.grp_id from grp g where g.ntc_id = n.ntc_id order by g.grp_id desc)"
     " from notice n",
     {"SELECT n.ntc_id, (SELECT jet_single(kx_value) FROM (SELECT NULL AS kx_value WHERE 0 UNION ALL SELECT *"
      " FROM (SELECT kx_1 FROM (SELECT g.grp_id AS kx_1, rank() OVER (ORDER BY g.grp_id DESC) AS kx_rank FROM"
      " main.grp AS g WHERE g.ntc_id = n.ntc_id) WHERE kx_rank <= 1 ORDER BY kx_rank))) FROM main.notice AS "
      "n"}},
    {"dates read as text",
     "select 'Rcv ' & d_update, CStr(d_update), Len(d_update), Trim(oper_id) from upd_hist where d_update"
     " like '*2024'",
     {"SELECT jet_concat('Rcv ', jet_datetext(d_update)), jet_cstr(jet_datetext(d_update)),"
      " jet_len(jet_datetext(d_update)), jet_trim(oper_id) FROM main.upd_hist WHERE"
      " jet_like(jet_datetext(d_update), '*2024')"}},
    {"accented letters",
     "select UCase(sat_name) from notice where sat_name = 'épsilon' and sat_name like 'é*' and sat_name <"
     " 'f'",
     {"SELECT jet_ucase(sat_name) FROM main.notice WHERE sat_name = 'épsilon' COLLATE JETTEXT AND"
      " jet_like(sat_name, 'é*') AND sat_name < 'f' COLLATE JETTEXT"}},
    {"powers",
     "select 2^10, -2^2, 2^-1, a^b^2 from t",
     {"SELECT jet_pow(2, 10), -jet_pow(2, 2), jet_pow(2, -1), jet_pow(jet_pow(a, b), 2) FROM main.t"}},
    {"union, union all and the order of the whole",
     "select adm from notice union select Trim(adm) from grp union all select 'x' from t order by 1",
     {"SELECT adm FROM main.notice UNION SELECT jet_trim(adm) COLLATE NOCASE AS \"jet_trim(adm)\" FROM "
      "main.grp"
      " UNION ALL SELECT 'x' FROM main.t ORDER BY 1"}},
    {"distinctrow of one table", "select distinctrow adm from notice", {"SELECT adm FROM main.notice"}},
    {"a date and a time of day",
     "select DateValue(d) + TimeValue(#10:00#) from t",
     {"SELECT jet_add(jet_datevalue(d), jet_timevalue('1899-12-30 10:00:00')) FROM main.t"}},
    {"spread aggregates and bases",
     "select adm, StDev(pwr), StDevP(pwr), Var(pwr), VarP(pwr), Hex(Max(ntc_id)), Oct(Min(ntc_id))"
     " from notice group by adm",
     {"SELECT adm, jet_stdev(pwr), jet_stdevp(pwr), jet_var(pwr), jet_varp(pwr),"
      " jet_hex(max(ntc_id)), jet_oct(min(ntc_id)) FROM main.notice GROUP BY adm"}},
    {"a subquery read as one value, unless it cannot give two rows",
     "select n.ntc_id, (select beam from grp g where g.ntc_id = n.ntc_id) from notice n where pwr ="
     " (select max(pwr) from notice) and ntc_id = (select top 1 ntc_id from grp)",
     {"SELECT n.ntc_id, (SELECT jet_single(kx_value) FROM (SELECT NULL AS kx_value WHERE 0 UNION ALL SELECT *"
      " FROM (SELECT beam FROM main.grp AS g WHERE g.ntc_id = n.ntc_id))) FROM main.notice AS n WHERE pwr ="
      " (SELECT max(pwr) FROM main.notice) COLLATE NOCASE AND ntc_id = (SELECT ntc_id FROM main.grp LIMIT 1)"
      " COLLATE NOCASE"}},
    {"products and signs of text and dates",
     "select 'abc' * 2, -oper_id, d_update * 1, d_update / 2, -d_update, 2 * 3, -(2), Abs(f) * 2, "
     "-Len(oper_id)"
     " from upd_hist",
     {"SELECT jet_mul('abc', 2), jet_neg(oper_id), jet_mul(d_update, 1), jet_div(d_update, 2),"
      " jet_neg(d_update), 2 * 3, -(2), abs(f) * 2, -jet_len(oper_id) FROM main.upd_hist"}},
    {"update through an inner join",
     "update grp g inner join notice n on g.ntc_id = n.ntc_id set g.beam = n.adm where n.adm = 'F'",
     {"UPDATE main.grp AS g SET beam = n.adm FROM main.notice AS n WHERE (g.ntc_id = n.ntc_id) AND (n.adm = "
      "'F' COLLATE NOCASE)"}},
    {"update of the second table of a join",
     "update notice inner join grp on notice.ntc_id = grp.ntc_id set grp.beam = 'X'",
     {"UPDATE main.grp SET beam = 'X' FROM main.notice WHERE notice.ntc_id = grp.ntc_id"}},
    {"delete naming its table",
     "delete notice.* from notice where adm = 'F'",
     {"DELETE FROM main.notice WHERE adm = 'F' COLLATE NOCASE"}},
    {"delete naming its table and the column of its criteria, as the designer writes it",
     "DELETE notice.*, notice.adm FROM notice WHERE (((notice.adm)='F'))",
     {"DELETE FROM main.notice WHERE (((notice.adm) = 'F' COLLATE NOCASE))"}},
    {"delete naming its table by alias",
     "delete n.* from notice as n where n.ntc_id = 1",
     {"DELETE FROM main.notice AS n WHERE n.ntc_id = 1"}},
    {"a date compared with a number is its day number",
     "select * from upd_hist where d_update > 45306 and 45306.5 >= d_update and Fix(d_update) = 45306 and"
     " d_update - 45306 > 0 and (select max(d_update) from upd_hist) <> Len(oper_id)",
     {"SELECT * FROM main.upd_hist WHERE jet_daynumber(d_update) > 45306 AND 45306.5 >= "
      "jet_daynumber(d_update)"
      " AND jet_daynumber(jet_fix(d_update)) = 45306 AND jet_daynumber(jet_sub(d_update, 45306)) > 0 AND"
      " jet_daynumber((SELECT max(d_update) FROM main.upd_hist)) <> jet_len(oper_id)"}},
    {"a date in a list or a range of numbers is its day number",
     "select * from upd_hist where d_update in (45306, 45351) and d_update not between 45306 and 45306.5"
     " and d_update in (#1/15/2024#, 45351) and IIf(d_update between 1 and 2, 1, 0) = 0",
     {"SELECT * FROM main.upd_hist WHERE jet_daynumber(d_update) IN (45306, 45351) AND"
      " jet_daynumber(d_update) NOT BETWEEN 45306 AND 45306.5 AND jet_daynumber(d_update) IN"
      " (jet_daynumber('2024-01-15 00:00:00'), 45351) AND CASE WHEN jet_daynumber(d_update) BETWEEN 1 AND 2"
      " THEN 1 ELSE 0 END = 0"}},
    {"a date among a subquery's numbers, a number among its dates",
     "select * from upd_hist where d_update in (select Len(oper_id) from upd_hist) and 45306 not in (select"
     " d_update from upd_hist)",
     {"SELECT * FROM main.upd_hist WHERE jet_daynumber(d_update) IN (SELECT jet_len(oper_id) FROM"
      " main.upd_hist) AND 45306 NOT IN (SELECT jet_daynumber(kx_value) FROM (SELECT NULL AS kx_value WHERE 0"
      " UNION ALL SELECT * FROM (SELECT d_update FROM main.upd_hist)))"}},
    {"dates with dates and numbers made of dates stay as they are",
     "select * from upd_hist where d_update >= #1/1/2000# and d_update * 1 > 45306 and d_update in"
     " (#1/15/2024#) and Year(d_update) = 2024",
     {"SELECT * FROM main.upd_hist WHERE d_update >= '2000-01-01 00:00:00' AND jet_mul(d_update, 1) > 45306"
      " AND d_update IN ('2024-01-15 00:00:00') AND jet_datepart('yyyy', d_update) = 2024"}},
    {"a grouped count read as one value gives at most one row",
     "select (select count(*) from notice group by adm), (select count(*) from notice) from t",
     {"SELECT (SELECT jet_single(kx_value) FROM (SELECT NULL AS kx_value WHERE 0 UNION ALL SELECT * FROM"
      " (SELECT count(*) FROM main.notice GROUP BY adm))), (SELECT count(*) FROM main.notice) FROM main.t"}},
    {"delete through an inner join",
     "delete n.* from notice as n inner join grp as g on n.ntc_id = g.ntc_id where g.grp_id = 20",
     {"DELETE FROM main.notice WHERE rowid IN (SELECT n.rowid FROM main.notice AS n INNER JOIN main.grp AS g"
      " ON n.ntc_id = g.ntc_id WHERE g.grp_id = 20)"}},
    {"delete of the second table of a join of three, as the designer writes it",
     "DELETE grp.*, gpub.pub_no FROM (notice INNER JOIN grp ON notice.ntc_id = grp.ntc_id) INNER JOIN gpub ON"
     " grp.grp_id = gpub.grp_id WHERE (((gpub.pub_no)>100))",
     {"DELETE FROM main.grp WHERE rowid IN (SELECT grp.rowid FROM (main.notice INNER JOIN main.grp ON"
      " notice.ntc_id = grp.ntc_id) INNER JOIN main.gpub ON grp.grp_id = gpub.grp_id WHERE (((gpub.pub_no) >"
      " 100)))"}},
    {"delete distinctrow of the unmatched rows of a left join",
     "delete distinctrow g.* from grp g left join notice n on g.ntc_id = n.ntc_id where n.ntc_id is null",
     {"DELETE FROM main.grp WHERE rowid IN (SELECT g.rowid FROM main.grp AS g LEFT JOIN main.notice AS n ON"
      " g.ntc_id = n.ntc_id WHERE n.ntc_id IS NULL)"}},
    {"delete distinctrow of one table",
     "delete distinctrow * from grp where grp_id = 20",
     {"DELETE FROM main.grp WHERE grp_id = 20"}},
};

// Translates one row and compares statements and attachments with the row.
testing::AssertionResult translatesAsGolden(const Golden& g) {
  // A new context for each row, so attachments and views made while translating earlier rows
  // cannot carry over. With a shared context, the second row reading SRC_V6.mdb would reuse src1
  // and report no attachment; AttachmentsAreReusedPerConnection below depends on exactly that
  // reuse. The context also supplies the columns of upd_hist. The rows that write text or
  // parameters into d_update rely on it for their date conversion, while tables it does not know
  // get none.
  Context ctx = goldenContext();
  // Uses the Jet dialect, the default of goldenContext. translate updates ctx as it attaches files
  // or creates views, which is why the context is per row. translate can throw TranslateError, for
  // instance from the data source resolver when the text names no DSN. Such an exception is not
  // turned into a row failure here: it leaves the helper and ends the whole TEST, and the rows
  // after it in that table are not run.
  Translation t = translate(g.jet, ctx);
  // Vector equality: the count, the order and every character of each statement must match,
  // including blanks, keyword case, quoting and COLLATE clauses.
  if (t.statements != g.sqlite) {
    // The failure starts with the row label, so a table of dozens of rows points at the one that
    // broke.
    auto failure = testing::AssertionFailure() << g.name << ": statements differ; got";
    // Each produced statement goes on its own indented line, so the actual output can be set
    // beside the row's expected text and compared by eye.
    for (const auto& st : t.statements) failure << "\n  " << st;
    return failure;
  }
  // Attachments are compared only once the statements match, so a row wrong in both reports only
  // the statements. This message does not print the attachments; call attachments(t) to see them.
  if (attachments(t) != g.attach) return testing::AssertionFailure() << g.name << ": attachments differ";
  // Success carries no message; the EXPECT_TRUE at the call site prints the failure text only when
  // a row does not match.
  return testing::AssertionSuccess();
}

// Each row gets its own EXPECT_TRUE, so a failing row does not stop the rows after it, and every
// mismatch in the table is reported in one run. Each row is translated in a new context, so the
// rows can be reordered freely.
TEST(JetGolden, Transfer) {
  for (const Golden& g : kTransfer) EXPECT_TRUE(translatesAsGolden(g));
}

// Rows here include join updates, which become UPDATE ... FROM with the written target first. They
// also include a two-table update that splits into two ordered statements, one per alias set.
TEST(JetGolden, AdjustmentsAndRepairs) {
  for (const Golden& g : kAdjustments) EXPECT_TRUE(translatesAsGolden(g));
}

// Tool rows write into other files, so their expected attachments end in " rw", and the target of
// the write is qualified with that attachment's alias rather than main.
TEST(JetGolden, ToolsAndUserText) {
  for (const Golden& g : kTools) EXPECT_TRUE(translatesAsGolden(g));
}

// Several rows here depend on goldenContext's catalogue: it lists upd_hist with d_update TIMESTAMP
// as its first column. That is how an insert without a column list wraps its first value in
// jet_store_date, and how text written into d_update becomes a full timestamp.
TEST(JetGolden, UserSql) {
  for (const Golden& g : kUserSql) EXPECT_TRUE(translatesAsGolden(g));
}

// Session tables are an Ingres form. With Dialect::Ingres, session.x becomes temp.x, and DECLARE
// GLOBAL TEMPORARY TABLE becomes CREATE TEMP TABLE without its ON COMMIT, norecovery and location
// clauses, as the expected texts show.
TEST(JetGolden, IngresSessionTables) {
  // Rows local to this test. None reads another file, so their attach fields stay empty and are
  // never checked.
  const Golden rows[] = {
      {"drop", "drop table session.ntc_upd", {"DROP TABLE temp.ntc_upd"}},
      {"declare with location",
       "declare global temporary table session.ntc_upd as select ntc_id from com_el where adm = 'F' ON "
       "COMMIT "
       "PRESERVE ROWS with norecovery, location = (ii_work)",
       {"CREATE TEMP TABLE ntc_upd AS SELECT ntc_id FROM main.com_el WHERE adm = 'F'"}},
      {"declare from another session table",
       "declare global temporary table session.grp_upd as select grp_id from grp where ntc_id in (select * "
       "from "
       "session.ntc_upd) ON COMMIT PRESERVE ROWS with norecovery",
       {"CREATE TEMP TABLE grp_upd AS SELECT grp_id FROM main.grp WHERE ntc_id IN (SELECT * FROM "
        "temp.ntc_upd)"}},
      {"session list",
       "select * from grp where grp_id IN (select * from session.grp_upd)",
       {"SELECT * FROM main.grp WHERE grp_id IN (SELECT * FROM temp.grp_upd)"}},
      {"count",
       "select count(*) from grp where grp_id in (select * from session.grp_upd)",
       {"SELECT count(*) FROM main.grp WHERE grp_id IN (SELECT * FROM temp.grp_upd)"}},
      {"Ingres text: case kept, only % and _ in like, whole-number division",
       "select grp_id from grp where adm in ('F', 'G') and name like 'A*%' and grp_id / 2 > 1",
       {"SELECT grp_id FROM main.grp WHERE adm IN ('F', 'G') AND name LIKE 'A*%' AND grp_id / 2 > 1"}},
  };
  // Each row gets a new Ingres context, for the same reason as translatesAsGolden. Only statements
  // are compared here, not attachments. The last row shows that Ingres text keeps case (no COLLATE
  // NOCASE), that * is no wildcard in LIKE, and that / stays plain division.
  for (const Golden& g : rows) {
    Context ctx = goldenContext(Dialect::Ingres);
    EXPECT_EQ(translate(g.jet, ctx).statements, g.sqlite) << g.name;
  }
  // The same DROP in the default Jet dialect must be refused with TranslateError rather than
  // translated. The text streamed after the check is only the message shown if no exception is
  // thrown.
  Context jet = goldenContext();
  EXPECT_THROW(translate("drop table session.ntc_upd", jet), TranslateError)
      << "session tables are Ingres only";
}

// One file is attached once per connection; each new file gets the next alias.
TEST(JetGolden, AttachmentsAreReusedPerConnection) {
  // One context for all three translations. The table of attached files lives in the context, so
  // the second call sees what the first attached, and the third continues the alias numbering.
  Context ctx = goldenContext();
  // First use of the source file in this context: it is attached as src1 and reported.
  Translation first = translate("insert into ntc_del select * from ntc_del in 'c:\\krv\\SRC_V6.mdb'", ctx);
  // The same file written with other case: resolvePath lower-cases the name and gives
  // /data/src_v6.mdb again. The file is therefore recognised as attached already, no attachment is
  // reported, and src1 is reused in the statement text.
  Translation again = translate("insert into grp_del select * from grp_del in 'C:\\KRV\\src_v6.MDB'", ctx);
  // A different file, /data/ref.mdb, gets the next alias, src2. The view over it is created as a
  // temporary view, as in the view row of kAdjustments.
  Translation other =
      translate("create view v as select qolt_no from rf_qoltdates in 'c:\\ref\\ref.mdb'", ctx);
  EXPECT_EQ(attachments(first), std::vector<std::string>{"src1 /data/src_v6.mdb"});
  // Checks that nothing at all is reported, not merely that the report equals the first one;
  // reporting src1 again would make a caller attach the same file twice.
  EXPECT_TRUE(again.attach.empty());
  EXPECT_EQ(again.statements[0], "INSERT INTO main.grp_del SELECT * FROM src1.grp_del");
  EXPECT_EQ(attachments(other), std::vector<std::string>{"src2 /data/ref.mdb"});

  // A file written into is attached writable and read through that attachment.
  Context tools = goldenContext();
  // The result is discarded; only the effect on tools matters. The insert into tmp.mdb attaches
  // that file writable as src1.
  translate("insert into pub_ssn(ntc_id) in 'c:\\temp\\tmp.mdb' select ntc_id from grp", tools);
  // A later read of the file attached writable for the insert.
  Translation read = translate("select ntc_id from pub_ssn in 'c:\\temp\\tmp.mdb' where seq_no = 0", tools);
  // Nothing new is reported: the writable attachment also serves the read, instead of a second
  // read-only alias for the same file.
  EXPECT_TRUE(read.attach.empty());
  // The read goes through src1, the writable attachment made by the insert.
  EXPECT_EQ(read.statements[0], "SELECT ntc_id FROM src1.pub_ssn WHERE seq_no = 0");
}

// DROP TABLE on a view the connection created becomes DROP VIEW; temporary
// views are named in the temporary schema.
TEST(JetGolden, ViewsAndTheirDrops) {
  // One context across the calls, because the names of the views this connection created are kept
  // in it, and DROP TABLE consults them.
  Context ctx = goldenContext();
  // The view reads from the source file, so it is created temporary and lives in the temp schema.
  // The next statement shows this through temp.MyBeams.
  translate("create view MyBeams as select ntc_id, beam_name from s_beam in 'c:\\krv\\SRC_V6.mdb'", ctx);
  // The update names the view as its second table. The target s stays in main, while the view is
  // qualified with temp because the context recorded it there.
  EXPECT_EQ(
      translate("update s_beam s, MyBeams v set s.attch_e = v.diag_e where s.ntc_id = v.ntc_id", ctx)
          .statements[0],
      "UPDATE main.s_beam AS s SET attch_e = v.diag_e FROM temp.MyBeams AS v WHERE s.ntc_id = v.ntc_id");
  // The lookup of created views ignores case: "mybeams" finds MyBeams and becomes DROP VIEW. The
  // emitted name keeps the case written in the DROP, and the schema is temp because that is where
  // the view was made.
  EXPECT_EQ(translate("drop table mybeams", ctx).statements[0], "DROP VIEW temp.mybeams");
  // The first drop removed the name from the context. The same text with other case no longer
  // matches a known view, so it falls back to DROP TABLE in main.
  EXPECT_EQ(translate("drop table MyBeams", ctx).statements[0], "DROP TABLE main.MyBeams")
      << "dropped once, it is no longer known as a view";

  // A view over local tables only is not temporary: it is created in main and recorded there.
  EXPECT_EQ(translate("create view local as select ntc_id from notice", ctx).statements[0],
            "CREATE VIEW main.local AS SELECT ntc_id FROM main.notice");
  // The drop finds the view recorded in main, so it becomes DROP VIEW main.local.
  EXPECT_EQ(translate("drop table local", ctx).statements[0], "DROP VIEW main.local");

  // isView is asked about names this connection did not create. This lambda matches only the exact
  // text old_view, so other case would not be recognised by it.
  ctx.isView = [](const std::string& name) { return name == "old_view"; };
  // A view reported by the hook becomes DROP VIEW with no schema prefix, unlike views the context
  // created, which are qualified with main or temp.
  EXPECT_EQ(translate("drop table old_view", ctx).statements[0], "DROP VIEW old_view");
}

}  // namespace
}  // namespace kx::jet
