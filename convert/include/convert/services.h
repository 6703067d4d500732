#pragma once
// What the conversion utility needs from around it: settings files, data
// sources and connections, paths, sounds, documents and the program's end.
// The program plugs in the real services; tests plug in their own where a
// real one would leave the test's scratch folder or make noise.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/source_file.h"

namespace kx::sql {
class Connection;
}

namespace kx {

class TransferWindowRegistry;

// The definition of one of the utility's ODBC data sources.
struct DataSourceSpec {
  std::string name;
  std::string file;  // local path of the database file; empty: not set
  bool readOnly = false;
  bool exclusive = false;
  std::string userId;
  std::string description;
  std::string defaultDirectory;  // first definition only
  std::string maxBufferSize;     // first definition only
  std::string threads;           // first definition only
};

// An open database connection of the utility.
class Database {
 public:
  struct Version {
    int version = 0;     // version_no; no value counts as 0
    int subVersion = 0;  // version_no_sub; no value (or no column) counts as 0
  };
  virtual ~Database() = default;
  // The first row of "select * from krv_ooak"; nothing when it cannot be run.
  virtual std::optional<Version> readVersion() = 0;
  // Why the last readVersion found no version (empty when unknown).
  virtual std::string versionError() const { return {}; }
  // Why a query cannot be run on this connection (the driver's error), or
  // nothing when it runs. Reads its whole result; writes nothing.
  virtual std::string whyQueryFails(const std::string& /*jetSql*/) { return {}; }
  // Runs one statement and commits it; false with the error text on failure.
  virtual bool executeAndCommit(const std::string& jetSql, std::string& error) = 0;
  virtual void disconnect() = 0;
  // The table's column names in catalogue order; an exception when the
  // catalogue cannot be read.
  virtual std::vector<std::string> columnNames(const std::string& table) = 0;
  // The ODBC connection, for the transfer windows and the SQL window.
  virtual sql::Connection* connection() = 0;
  // The DBVersion and DBMS the transfer engines see (never assigned: 0).
  virtual int DBVersion() const { return 0; }
};

class DatabaseServices {
 public:
  virtual ~DatabaseServices() = default;
  virtual bool addDataSource(const DataSourceSpec& spec) = 0;
  virtual bool updateDataSource(const DataSourceSpec& spec) = 0;
  // Whether a data source of that name is defined.
  virtual bool hasDataSource(const std::string& name) = 0;
  // Why the last addDataSource or updateDataSource that failed could not
  // write the definition, naming the file and the cause ("cannot write
  // <file>: Permission denied"); empty when no cause was found.
  virtual std::string whyNotDefined() const { return {}; }
  // Connects with automatic commit off; nothing and the error text on failure.
  virtual std::unique_ptr<Database> connect(const std::string& dsn, const std::string& user,
                                            const std::string& password, std::string& error) = 0;
};

// The message beeps the utility sounds.
enum class Beep { Default, Exclamation, Hand };

struct KestrinServices {
  // The local path of a Windows path (drive letters, case).
  std::function<std::string(const std::string& path)> resolvePath;
  DatabaseServices* databases = nullptr;
  TransferWindowRegistry* windows = nullptr;
  std::function<void(Beep)> beep;
  // Opens a document with its program; false when it could not be opened,
  // with the cause in a sentence in `why` (left empty when unknown). An opener
  // that gives its verdict only later (a busy machine) calls failedLater then,
  // on the user-interface thread, with the cause, when it failed.
  std::function<bool(const std::string& localPath, std::string& why,
                     std::function<void(const std::string& why)> failedLater)>
      openDocument;
  // The help document shipped with the program (local path; may be empty).
  std::string helpDocument;
  // Ends the program with an exit status (after the current event).
  std::function<void(int status)> endProgram;
  // Writes a line for whoever started the program (standard error).
  std::function<void(const std::string& line)> report;
  // Appends lines to the conversion log of a target database (the log the
  // transfer window writes beside it).
  std::function<void(const std::string& targetPath, const std::vector<std::string>& lines)> writeLog;
  // Makes a source path ready to connect to, its working copy beside the
  // target (access::SourceFile::open when unset; tests present a generated
  // notice database as an Access file's tables through it).
  std::function<access::SourceFile(const std::string& path, const std::string& target)> openSource;
};

}  // namespace kx
