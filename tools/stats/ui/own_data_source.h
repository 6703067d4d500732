#pragma once
// The data source a tool window registers for the database file it opens
// itself, and its connection: registered with the login of kx_soft.ini
// (section Global, keys CD32UserID and CD32Password), whose password goes to
// the connect only, never into the definition.

#include <memory>
#include <string>

#include "platform/sql/odbc.h"

namespace kx {

struct OwnDataSource {
  std::string dsn;
  std::string file;
  bool readOnly = false;  // the definition and the connection both
  std::string description;
  std::string defaultDirectory;  // none when empty
};

// Why a data source of the tool's own could not be connected to.
enum class OwnSourceFailure { None, Registration, Connect };

// Registers (updates, else adds) the data source and connects to it, made
// read-only for real when the source is; nothing, with the step that failed,
// when either fails.
std::unique_ptr<sql::Connection> connectOwnDataSource(const OwnDataSource& source, OwnSourceFailure& failure);

}  // namespace kx
