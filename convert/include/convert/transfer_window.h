#pragma once
// The transfer windows and the SQL limitation window are created by class
// name: each library registers a factory under its window's name, and the
// utility asks the registry for the window of the version step.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {

class Database;
class MySDIWindow;
class IniFileSpec;

// How a transfer ended: the run's record as the window and its engine keep it.
struct TransferOutcome {
  TransferOutcome(bool done = false, std::string failed = {}, std::optional<std::string> flag = std::nullopt)
      : completed(done), failedTables(std::move(failed)), historyFlag(std::move(flag)) {}
  bool completed = false;    // the engine ran to its end (not cancelled, not broken off)
  std::string failedTables;  // the failed-table list (tables and adjustments), "=> name: reason;" lines
  // The same list with each table copy's entry as the log gives it (the
  // database's message and the refused row): what standard error shows.
  // Empty when the window tells no more than failedTables.
  std::string failedInFull;
  // The flag of the run's history row: "Y" for a success; "" when no row
  // could be written; nothing when the step keeps no history.
  std::optional<std::string> historyFlag;
  // Source tables holding rows that the run did not carry, one line each; they
  // are told, but do not make the run fail.
  std::vector<std::string> notCarried;
  // Whether a commit of the run may have deleted rows of the target's tables:
  // false only when the engine tells that the run broke off before any
  // table's copy was committed.
  bool rowsMayBeDeleted = true;
  bool succeeded() const {
    return completed && failedTables.empty() && (!historyFlag || *historyFlag == "Y");
  }
};

// The exit status of a batch run, decided here alone from the run's record:
// 0 when every table and adjustment came through and the history row says
// so, 1 when the transfer ran but did not, 2 when the run could not start
// (no record).
enum ExitStatus : int { kExitConverted = 0, kExitNotConverted = 1, kExitNotStarted = 2 };
inline int exitStatusOf(const std::optional<TransferOutcome>& run) {
  if (!run) return kExitNotStarted;
  return run->succeeded() ? kExitConverted : kExitNotConverted;
}

class TransferWindowHandle {
 public:
  virtual ~TransferWindowHandle() = default;
  // True when the window failed to start its engine (it has reported why).
  virtual bool lCancelled() const = 0;
  virtual void Hide() = 0;
  // Runs the transfer; returns when it has ended. The window stays open until
  // the user (or, hidden in batch mode, the window itself) closes it; on
  // closing it sends WakeUp to its owner.
  virtual void StartXfer(bool pause, bool noCondition) = 0;
  virtual TransferOutcome Outcome() const = 0;
};

// The nine creation arguments, in order.
struct TransferWindowArgs {
  MySDIWindow* owner = nullptr;  // also the window to wake at the end
  Database* source = nullptr;
  Database* target = nullptr;
  std::string sql;
  int mode = 0;  // 0 fresh container, 2 into the existing target
  std::string targetPath;
  bool sound = false;
  std::string subject;
  IniFileSpec* settings = nullptr;  // the query product's INI file
};

// The SQL limitation window, as the utility uses it.
class SqlLimitationWindow {
 public:
  virtual ~SqlLimitationWindow() = default;
  virtual void Show() = 0;
  virtual int Result() const = 0;  // 1 accepted, 0 cancelled
  virtual std::string sSQLstatement() const = 0;
};

class TransferWindowRegistry {
 public:
  using Factory = std::function<std::unique_ptr<TransferWindowHandle>(const TransferWindowArgs&)>;
  using SqlFactory = std::function<std::unique_ptr<SqlLimitationWindow>(MySDIWindow& owner, Database* source,
                                                                        const std::string& text)>;
  // The select the window's engine runs on the source for a limiting
  // condition (its query basis), given the file the source connection reads
  // and whether the run converts.
  using BasisComposer = std::function<std::string(const std::string& condition, const std::string& sourceFile,
                                                  bool converting)>;

  void registerClass(const std::string& className, Factory factory, BasisComposer basis = {}) {
    m_windows[className] = std::move(factory);
    if (basis) m_bases[className] = std::move(basis);
  }
  void registerSqlWindow(const std::string& className, SqlFactory factory) {
    m_sqlWindows[className] = std::move(factory);
  }
  bool has(const std::string& className) const { return m_windows.count(className) != 0; }

  // Classes of the linked libraries that the program declares by name
  // without creating them here (the schema library's), with their bases.
  void declareClass(const std::string& className, const std::string& base) { m_declared[className] = base; }
  bool declares(const std::string& className) const { return m_declared.count(className) != 0; }
  std::size_t declaredCount() const { return m_declared.size(); }

  // Nothing when no library has registered the class.
  std::unique_ptr<TransferWindowHandle> create(const std::string& className,
                                               const TransferWindowArgs& args) const {
    const auto it = m_windows.find(className);
    return it == m_windows.end() ? nullptr : it->second(args);
  }
  // The query basis the class's engine runs for the condition; the
  // condition as it is for a class that composes none.
  std::string queryBasis(const std::string& className, const std::string& condition,
                         const std::string& sourceFile, bool converting) const {
    const auto it = m_bases.find(className);
    return it == m_bases.end() ? condition : it->second(condition, sourceFile, converting);
  }
  std::unique_ptr<SqlLimitationWindow> createSqlWindow(const std::string& className, MySDIWindow& owner,
                                                       Database* source, const std::string& text) const {
    const auto it = m_sqlWindows.find(className);
    return it == m_sqlWindows.end() ? nullptr : it->second(owner, source, text);
  }

 private:
  std::map<std::string, Factory> m_windows;
  std::map<std::string, SqlFactory> m_sqlWindows;
  std::map<std::string, BasisComposer> m_bases;
  std::map<std::string, std::string> m_declared;
};

}  // namespace kx
