#pragma once
// XferWindow: the progress window of one network download. It creates its
// engine (SpaceDatabasePair) and shows the run in eleven counters of the main
// tables beside what every transfer window shows; the outcome stands on the
// message line with the source tables the run did not carry. It keeps no
// log: its Print button prints the window's image.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "netdownload/download_window.h"
#include "netdownload/xfer_window_form.h"

class QLabel;

namespace kx {

class Owner;
class IniFileSpec;
class SpaceDatabasePair;
namespace sql {
class Connection;
}

class XferWindow : public _XferWindow, public DownloadWindow {
  Q_OBJECT

 public:
  // The nine arguments: owner, source connection, target connection (null:
  // the engine finds the target itself), limiting SQL, activity (0 fresh
  // container, 1 update, 2 append, 3 purge), target path, sound flag,
  // subject word of the title line, settings object.
  XferWindow(Owner* owner, sql::Connection* source = nullptr, sql::Connection* target = nullptr,
             const std::string& sqlText = std::string(), std::int16_t activity = 0,
             const std::string& targetPath = std::string(), bool soundFlag = true,
             const std::string& subject = "ZEZ", IniFileSpec* settings = nullptr);
  ~XferWindow() override;

  // Runs the download: the engine's DownLoad with the extra argument and the
  // whole-tables flag. pause false closes the window at the end of the run.
  void StartXfer(bool extra = false, bool pause = true, bool wholeTables = false);

  // Messages of the engine.
  void ResetMessage(const std::string& text, bool sound = false) override {
    TransferWindowBase::ResetMessage(text, sound);
  }
  void nbrNotices(std::int64_t count) override;
  void UpdateTableCount(const std::string& table, std::int64_t rows,
                        const std::string& text = std::string()) override;
  void ResetDbugMsg(const std::string& text) override { TransferWindowBase::ResetDbugMsg(text); }
  void WrapUp(const std::string& title, const std::string& message) override;
  void EndCancelled() override;
  bool debugTurnedOn() const override;
  bool lCancelled() const override { return TransferWindowBase::lCancelled(); }
  void OwnerSetPointer(std::optional<int> pointer) override;
  void OwnerTablesBegun() override;
  std::optional<bool> OwnerFinishesUnfinishedRun() const override;
  bool OwnerRunEnds(sql::Connection& target, bool converted, std::string& error) override;
  const void* boxOwner() const override { return static_cast<const QWidget*>(this); }
  void DoGroupWarning(std::int64_t limit);

  void PrintButton() { SnapWindow(); }

  // The text of a counter by its control name ("nbrGrps").
  std::string counterText(const std::string& name) const;
  SpaceDatabasePair* engine() const { return m_engine.get(); }

 protected:
  KRVDatabasePair* pair() const override;
  std::string helpAfterRun(const std::string& activity) const override;
  std::string imageFile() const override;
  void closing() override;

 private:
  void chooseWords(const std::string& subject);
  QLabel* counterFor(const std::string& table) const;

  std::unique_ptr<SpaceDatabasePair> m_engine;  // oDBPair
};

}  // namespace kx
