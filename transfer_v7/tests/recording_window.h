/*
 * Records every TransferWindow callback into public vectors, in arrival order, so a test can run
 * the engine and then check its log, messages, counts, interrupts, pointers and wrap-ups. Its
 * answers to the engine come from plain fields a test may set; normal pause is always true.
 * onMessage lets a test act mid-run, since ResetMessage calls it after recording each message.
 */
#pragma once
// A transfer window without a screen: records everything the engine sends.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "transfer_v7/transfer_window.h"

namespace kx::test {

class RecordingWindow final : public TransferWindow {
 public:
  struct WrapUpCall {
    std::string title, message, database;
  };

  std::vector<std::string> log;       // each line; a blank line is " "
  std::vector<std::string> messages;  // message line texts
  std::vector<std::string> debugLines;
  std::vector<std::pair<std::string, std::string>> counts;  // table, count or note
  std::vector<std::string> interrupts;
  std::vector<std::optional<int>> pointers;
  std::vector<WrapUpCall> wrapUps;
  bool cancelled = false;
  bool debug = false;
  // OwnerMnemonic returns this as it stands; set it to nullopt to report no mnemonic.
  std::optional<std::string> mnemonic = std::string("KESTRIN");
  // Called at every message line (a Cancel pressed "while the work runs").
  std::function<void(const std::string&)> onMessage;

  void WriteLine2Log(const std::string& text, bool blankAfter) override {
    log.push_back(text);
    // The blank is stored as " ", not an empty string.
    if (blankAfter) log.push_back(" ");
  }
  void ResetMessage(const std::string& text, bool) override {
    messages.push_back(text);
    if (onMessage) onMessage(text);
  }
  void ResetDbugMsg(const std::string& text) override { debugLines.push_back(text); }
  void RecordTableCount(const std::string& table, std::int64_t count, const std::string& note) override {
    // A non-empty note replaces the number: count 3 with note "" stores "3", with note "ok" stores
    // "ok".
    counts.emplace_back(table, note.empty() ? std::to_string(count) : note);
  }
  void NotifyUpdateInterrupt(const std::string& table) override { interrupts.push_back(table); }
  void WrapUp(const std::string& title, const std::string& message, const std::string& database) override {
    wrapUps.push_back({title, message, database});
  }
  bool lCancelled() const override { return cancelled; }
  bool lNormalPause() const override { return true; }
  bool debugTurnedOn() const override { return debug; }
  void OwnerSetPointer(std::optional<int> pointer) override { pointers.push_back(pointer); }
  std::optional<std::string> OwnerMnemonic() const override { return mnemonic; }

  // A table recorded twice keeps only its last value.
  std::map<std::string, std::string> countsByTable() const {
    std::map<std::string, std::string> out;
    for (const auto& [table, value] : counts) out[table] = value;
    return out;
  }
};

}  // namespace kx::test
