#pragma once
// The transfer log: a text file beside the target database, appended by every
// transfer into that target. Lines end with a carriage return and a line feed.

#include <string>

namespace kx {

class TransferLog {
 public:
  // Open states as the window keeps them: no log could be opened, closed, open.
  enum class State { None, Closed, Open };

  TransferLog() = default;
  ~TransferLog();
  TransferLog(const TransferLog&) = delete;
  TransferLog& operator=(const TransferLog&) = delete;

  // The log path of a target: every ".mdb" (any case) of the file's name
  // replaced by ".log", its folders as they are; a name without ".mdb" gets
  // ".log" appended, so the log never is the database file itself. Empty for
  // an empty target path.
  static std::string pathFor(const std::string& targetPath);

  // Opens the log for appending: an existing file with up to 100 attempts to
  // get it for exclusive writing, a missing one created. The path is looked
  // up without regard to case. False (state None) when it could not be
  // opened; a symbolic link, a name with other names (a hard link) and
  // anything but a regular file (a named pipe, a folder, a device) at the
  // path are refused without waiting (refusal() says so). The log gives no
  // more access than `database` (the file it is the log of, when given): a
  // new one is made with read and write of at most its access, one made
  // before loses what it gives beyond it (refused when it cannot).
  bool open(const std::string& path, const std::string& database = {});
  // Why open refused the path, beyond its not opening (empty otherwise).
  const std::string& refusal() const { return m_refusal; }
  // Writes one line; with blankAfter, then a line holding one blank. Ignored
  // unless the log is open.
  void writeLine(const std::string& line, bool blankAfter = false);
  // Writes the closing rule (60 "-", then a line holding one blank) and closes.
  void closeWithRule();

  State state() const { return m_state; }
  bool isOpen() const { return m_state == State::Open; }
  const std::string& path() const { return m_path; }

 private:
  int m_fd = -1;
  State m_state = State::Closed;
  std::string m_path;
  std::string m_refusal;
};

}  // namespace kx
