/*
 * Runs one conversion through the engine from a source SQLite file to a target one and reports its
 * phases, time and problems. Both files are registered as data sources and connected, the source
 * read-only, before the engine is built over a TimingWindow that fills a PhaseLedger. A
 * RecordingPrompter answers every box the engine raises and keeps its text. After the engine is
 * destroyed, time not yet charged goes to wrap-up; the source is rolled back and the target
 * committed.
 */
#include "bench/engine_run.h"

#include <stdexcept>

#include "bench/timing_window.h"
#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx::bench {

namespace fs = std::filesystem;

namespace {

// Answers as an unattended operator would: OK to notes, No to questions (do
// not terminate, do not pause), cancel to options; every box is kept, since
// a clean conversion shows none.
class RecordingPrompter final : public PromptService {
 public:
  // Installs itself as the prompt service and restores the previous one on destruction; copies are
  // deleted, since each copy would restore on its own.
  RecordingPrompter() : m_previous(setPrompts(this)) {}
  ~RecordingPrompter() override { setPrompts(m_previous); }
  RecordingPrompter(const RecordingPrompter&) = delete;
  RecordingPrompter& operator=(const RecordingPrompter&) = delete;

  BoxAnswer ask(const BoxRequest& request) override {
    // Boxes are cut to 300 characters and put on one line so each becomes a single entry in the
    // result's problems.
    std::string text = request.text.substr(0, 300);
    for (char& c : text)
      if (c == '\n') c = ' ';
    m_boxes.push_back("box \"" + request.title + "\": " + text);
    switch (request.kind) {
      case BoxKind::YesNo:
        return {kAnswerNo, {}};
      case BoxKind::OkCancel:
      case BoxKind::OpenFile:
      case BoxKind::SaveFile:
        return {kAnswerCancel, {}};
      case BoxKind::Option:
        return {kOptionCancelled, {}};
      // Any other kind, such as a plain note, is acknowledged with OK.
      default:
        return {kAnswerOk, {}};
    }
  }
  const std::vector<std::string>& boxes() const { return m_boxes; }

 private:
  PromptService* m_previous;
  std::vector<std::string> m_boxes;
};

void connectOrThrow(sql::Connection& conn, const std::string& dsn) {
  if (!conn.connect(dsn, "Admin", "", false)) throw std::runtime_error(dsn + ": " + conn.status().describe());
}

}  // namespace

std::int64_t EngineResult::rows() const {
  std::int64_t sum = 0;
  // Only table phases count, and phases with zero or negative rows add nothing.
  for (const Phase& p : phases)
    if (p.kind == PhaseKind::Table && p.rows > 0) sum += p.rows;
  return sum;
}

EngineResult convertThroughEngine(const fs::path& source, const fs::path& target,
                                  const fs::path& settingsFile) {
  sql::ensureDriverRegistered();
  sql::registerSqliteDataSource("KRV-UPD-FROM", source.string(), true);
  sql::registerSqliteDataSource("KRV-UPD-TO", target.string());

  sql::Connection sourceConn;
  sql::Connection targetConn;
  connectOrThrow(sourceConn, "KRV-UPD-FROM");
  sourceConn.setReadOnly();
  connectOrThrow(targetConn, "KRV-UPD-TO");

  IniFileSpec settings(settingsFile.string());
  RecordingPrompter prompter;
  PhaseLedger ledger;
  TimingWindow window(ledger);
  EngineResult result;

  const auto start = PhaseLedger::Clock::now();
  ledger.start(start);
  {
    KRVDatabasePair engine(&window, &sourceConn, &targetConn, "", 0, target.string(), &settings);
    window.engineConstructed();
    if (engine.InitializationError()) {
      result.problems.push_back("the engine could not be set up for this pair of databases");
    } else {
      const bool downloaded = engine.DownLoad(false, true, false);
      // A run counts as completed only if DownLoad succeeds and the window's final title is
      // exactly the completion title.
      result.completed = downloaded && window.wrapUpTitle() == "KRV Conversion Completed";
      result.failedTables = engine.FailedTableList();
    }
  }
  const auto end = PhaseLedger::Clock::now();
  // Whatever the engine did after its last message (its own disconnects).
  if (ledger.unchargedSince(end) > 0) ledger.charge({PhaseKind::WrapUp, kindCaption(PhaseKind::WrapUp)}, end);
  result.seconds = std::chrono::duration<double>(end - start).count();
  result.phases = ledger.phases();
  result.problems.insert(result.problems.end(), window.problems().begin(), window.problems().end());
  result.problems.insert(result.problems.end(), prompter.boxes().begin(), prompter.boxes().end());
  if (!window.wrapUpTitle().empty() && !result.completed)
    result.problems.push_back("the run ended as \"" + window.wrapUpTitle() + "\"");

  // Nothing done through the source is kept, while the target's writes are committed before
  // disconnecting.
  if (sourceConn.isConnected()) {
    sourceConn.rollback();
    sourceConn.disconnect();
  }
  if (targetConn.isConnected()) {
    targetConn.commit();
    targetConn.disconnect();
  }
  return result;
}

}  // namespace kx::bench
