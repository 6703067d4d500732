#pragma once
// The Jet layer: translates the Access (Jet) SQL the system composes into
// SQLite SQL with Jet's meaning. A construct it does not know is an error
// ("unsupported Jet construct: ..."), never a guess.
//
// The statement wrapper of this folder is the only caller.

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kx::jet {

enum class Dialect { Jet, Ingres };

// Raised for a statement the layer refuses or does not know. what() is the
// text the engines report ("unsupported Jet construct: <piece>"; in Ingres
// mode Jet's own syntax gives "unsupported Ingres construct: <piece>"; or the
// reason a statement was refused: "statement refused: ...").
class TranslateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Orders names without regard to case (Jet names are case-blind).
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Per-connection state the translator reads and extends.
struct Context {
  Dialect dialect = Dialect::Jet;
  // Maps a path as written in the statement (Windows style, any case) to the
  // local file. Throws TranslateError when it cannot.
  std::function<std::string(const std::string&)> resolvePath;
  // Maps an ODBC connect string ("ODBC;DSN=...;UID=...;PWD=...") or a data
  // source's attach string to its local SQLite file. Throws TranslateError
  // when the data source is not a SQLite file.
  std::function<std::string(const std::string&)> resolveDataSource;
  // Files already attached on this connection: local file -> schema alias.
  // Read-only attachments (tables read from another file) are keyed by the
  // file; writable ones (a statement that writes into another file) by
  // "rw:" + file. A caller whose ATTACH fails erases the entry again.
  std::map<std::string, std::string> attached;
  // Views created through this connection: name -> true for a temporary view.
  std::map<std::string, bool, NoCaseLess> views;
  // Optional catalogue look-up for views the connection did not create
  // (DROP TABLE on a view must become DROP VIEW).
  std::function<bool(const std::string&)> isView;
  // Optional catalogue look-up: the columns of schema.table ("main", "temp"
  // or an attachment's alias) in order, with their declared types; empty
  // when the table is unknown. Text written into a date column becomes a date.
  struct TableColumn {
    std::string name;
    std::string type;
  };
  std::function<std::vector<TableColumn>(const std::string& schema, const std::string& table)> columnsOf;
  // Optional: the columns of a table of a file that the statement attaches
  // and the connection has not attached yet, read from the file itself.
  std::function<std::vector<TableColumn>(const std::string& file, const std::string& table)> fileColumnsOf;
};

// A file the connection must attach (read-only, by bound parameter) before
// running the statements.
struct Attachment {
  std::string alias;      // "src1", "src2", ...
  std::string file;       // local path
  bool writable = false;  // the statement writes into that file (mode=rw, never create)
};

// An alias no file attached on the connection holds: "src1", "src2", ...
std::string freeAlias(const Context& ctx);

// The URI to bind to ATTACH ? AS alias: "file:<path>?mode=ro" (or mode=rw),
// the path percent-encoded, so a missing file fails instead of being created.
std::string attachUri(const Attachment& a);

struct Translation {
  std::vector<Attachment> attach;       // new attachments, in order
  std::vector<std::string> statements;  // usually one; several run in one transaction
};

// Translates one Jet statement. New attachments are also recorded in
// ctx.attached, so the next statement reuses them.
Translation translate(std::string_view jetSql, Context& ctx);

// Maps the SQLite driver's error to the SQLSTATE and native code Jet reports:
// "no such table" -> S0002; unique/primary key violation -> 23000 / -1605;
// other constraint failures -> 23000 / -1601; the rest passed through.
struct MappedError {
  std::string sqlState;
  int nativeError = 0;
  std::string message;
};
MappedError mapSqliteError(std::string_view sqlState, int nativeError, std::string_view message);

// Replaces the value of every PWD= (up to ';', ']' or the end) with "***".
std::string maskPasswords(std::string_view text);

}  // namespace kx::jet
