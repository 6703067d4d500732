#pragma once
// SpaceDatabasePair: the engine of the version-4 network download. It brings
// the notices selected by a query from a source database into a target of
// the version-4 layout, table by table, copying the columns both sides have.
//
// It is built on the version-7 transfer core (KRVDatabasePair): the key
// lists, the group list, the row-by-row copy, the cancel question, the
// closing texts and the connections are the core's. What differs is here:
// the construction rules (versions, converting, the own target), the driver
// with its notice-kind table sequences and the Resolution 49 tables, and the
// table copy, which reports to a window that keeps counters instead of a log.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netdownload/download_window.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

class SpaceDatabasePair : public KRVDatabasePair {
 public:
  // One table of the notice-level or group-level sequence and the condition
  // under which a run copies it.
  struct DownloadRow {
    enum class When {
      Always,
      EarthStation,       // the basis holds an earth-station notice
      Geostationary,      // ... a geostationary notice
      NonGeostationary,   // ... a non-geostationary notice
      Satellite,          // geostationary or non-geostationary
      FullSource,         // source version above 2 and not converting
      Overlap,            // XferOverlap
      SatelliteSameKind,  // Satellite and not converting
      SameLayout,         // SatelliteSameKind, source and target versions equal and above 3
      SatelliteFull,      // SatelliteSameKind and source version above 2
      FreqMinMax,         // XferFreqMinMax
    };
    const char* table;
    const char* caption;
    bool count;
    When when;
  };

  // The seven arguments of the window, or of a caller without a window (batch
  // mode: the settings come from "kx_soft.ini"). target may be null: the
  // engine then chooses and opens a target of its own.
  SpaceDatabasePair(DownloadWindow* window, sql::Connection* source, sql::Connection* target,
                    std::string sqlText, std::int16_t activity, std::string targetPath,
                    IniFileSpec* settings);
  // The same with a source that tells its database kind (DBMS).
  SpaceDatabasePair(DownloadWindow* window, KRVConnection* source, sql::Connection* target,
                    std::string sqlText, std::int16_t activity, std::string targetPath,
                    IniFileSpec* settings);
  ~SpaceDatabasePair() override;

  // The query basis a download run executes for the condition: always in
  // the order of the notices, whatever the source.
  static std::string basisFor(const std::string& condition, const std::string& /*sourceFile*/,
                              bool /*converting*/) {
    return queryBasisOf(condition, false);
  }

  // One whole run. The extra argument is handed on to the group tables and
  // pl_strap; wholeTables copies whole tables without key lists. False when
  // the basis failed, the processing was ended or the group list failed.
  bool DownLoad(bool extra = false, bool wholeTables = false);

  // The group-level tables (after the group key list was built).
  bool XferGroupStructure(const std::string& prefix, bool extra, bool linked = false) override;
  // The Resolution 49 tables of the given notices.
  SpaceDatabasePair& UpdateRS49Tables(const std::string& prefix, const std::vector<std::int64_t>& keys);

  // The copy of one table; the purge in activity 3.
  bool UpdateTable(const std::string& table, const std::string& prefix, const std::string& caption,
                   const std::string& key = "ntc_id", bool countRows = false, bool extra = false);
  bool PurgeTable(const std::string& table, const std::string& prefix, const std::string& caption,
                  const std::string& key = "ntc_id", bool countRows = false);
  // The group-key repair for a caller's production: every grp_id of the
  // table from 200000000 to 400000000 loses 200000000 (the leading 2 of the
  // century flag). True when the keys were changed, or when the user chose
  // to cancel the production (the window is then cancelled and closed);
  // false when they stay as they were: the user chose to go on without the
  // change, or, without a window, the update failed.
  bool AlterGroupID(const std::string& table, const std::string& caption);
  // The columns of a table on a connection, lower case, joined with ",";
  // empty on failure (the connection is then closed).
  std::string GetFieldList(const std::string& table, sql::Connection& conn);

  // State of the run.
  std::int64_t noticeCount() const { return m_noticeCount; }
  bool earthStations() const { return m_earthStation; }
  bool geostationary() const { return m_geostationary; }
  bool nonGeostationary() const { return m_nonGeostationary; }
  std::int16_t sourceVersion() const { return nSourceVersion; }
  std::int16_t targetVersion() const { return nTargetVersion; }
  bool ownTarget() const { return lOwnTargetConn; }
  const std::string& userString() const { return sUserPassword; }

 protected:
  bool downloadRowApplies(const DownloadRow& row) const;
  // The source tables this run's sequence copies, in order: the notice and
  // group tables that apply to its notices, then the Resolution 49 tables
  // when its notices name Resolution 49 notices.
  std::vector<std::string> runTables(bool rs49) const;
  // The download window keeps no log: a failed table's reason goes into its
  // failed-table entry.
  bool keepsLog() const override { return false; }
  // Reads the basis into ntc_upd; false when it failed or the window was
  // cancelled.
  bool readBasis(const std::string& modeLiteral, std::vector<std::int64_t>& rs49Keys);

 private:
  // Passes the core's window messages on to the download window (the core
  // speaks to a transfer window; this engine's window keeps no log).
  class WindowBridge final : public TransferWindow {
   public:
    explicit WindowBridge(DownloadWindow* window) : m_window(window) {}
    void WriteLine2Log(const std::string&, bool) override {}
    void ResetMessage(const std::string& text, bool sound) override { m_window->ResetMessage(text, sound); }
    void ResetDbugMsg(const std::string& text) override { m_window->ResetDbugMsg(text); }
    void RecordTableCount(const std::string& table, std::int64_t count, const std::string& note) override {
      m_window->UpdateTableCount(table, count, note);
    }
    void NotifyUpdateInterrupt(const std::string&) override {}
    void WrapUp(const std::string& title, const std::string& message, const std::string&) override {
      m_window->WrapUp(title, message);
    }
    bool lCancelled() const override { return m_window->lCancelled(); }
    bool lNormalPause() const override { return true; }
    bool debugTurnedOn() const override { return m_window->debugTurnedOn(); }
    void OwnerSetPointer(std::optional<int> pointer) override { m_window->OwnerSetPointer(pointer); }
    std::optional<std::string> OwnerMnemonic() const override { return std::nullopt; }
    std::optional<bool> OwnerFinishesUnfinishedRun() const override {
      return m_window->OwnerFinishesUnfinishedRun();
    }
    bool OwnerRunEnds(sql::Connection& target, bool converted, std::string& error) override {
      return m_window->OwnerRunEnds(target, converted, error);
    }
    const void* boxOwner() const override { return m_window->boxOwner(); }

   private:
    DownloadWindow* m_window;
  };

  void construct(DownloadWindow* window, sql::Connection* source, sql::Connection* target,
                 const std::string& sqlText, std::int16_t activity, const std::string& targetPath);
  void openOwnTarget();
  // Cancels the caller's production: the window cancelled and closed, and
  // the user told so.
  void cancelProduction();
  void setNoticeKind(const std::string& type);
  // The notice kinds and Resolution 49 keys of a kept notice list.
  void readKeptKinds(std::vector<std::int64_t>& rs49Keys);
  // Whether the deletes of a run from an Ingres source can run: false, with
  // a failed-table entry and a box naming what the target lacks, when it
  // replaces rows and the target has no grp_del.
  bool ingresDeletesCanRun();

  std::unique_ptr<WindowBridge> m_bridge;
  DownloadWindow* m_window = nullptr;
  std::int64_t m_noticeCount = 0;
  bool m_earthStation = false;
  bool m_geostationary = false;
  bool m_nonGeostationary = false;
  bool m_overlapOrMinMax = false;
};

}  // namespace kx
