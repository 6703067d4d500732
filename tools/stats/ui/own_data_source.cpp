/*
 * Registers the caller's data source under the soft login, then opens a connection through it; the
 * failure out-parameter tells which of the two steps stopped it.
 */
#include "own_data_source.h"

#include "common/data_source_login.h"
#include "common/sql_data_source.h"

namespace kx {

std::unique_ptr<sql::Connection> connectOwnDataSource(const OwnDataSource& source,
                                                      OwnSourceFailure& failure) {
  failure = OwnSourceFailure::None;
  const auto login = kxSoftLogin("CD32");
  SQLDataSource definition(source.dsn, source.file);
  definition.ReadOnly(source.readOnly);
  definition.Exclusive(true);
  definition.UserID(login.userId);
  definition.Password("");  // the password goes to the connect only
  definition.Description(source.description);
  if (!source.defaultDirectory.empty()) definition.DefaultDirectory(source.defaultDirectory);
  // Update runs first so an existing definition is rewritten; Add runs only when Update fails, and
  // registration counts as failed only when both do.
  if (!definition.Update() && !definition.Add()) {
    failure = OwnSourceFailure::Registration;
    return nullptr;
  }
  auto connection = std::make_unique<sql::Connection>();
  // A read-only source must also switch the opened connection to read-only; if that switch fails
  // the connection is dropped and reported as a Connect failure.
  if (!connection->connect(source.dsn, login.userId, login.password) ||
      (source.readOnly && !connection->setReadOnly())) {
    failure = OwnSourceFailure::Connect;
    return nullptr;
  }
  return connection;
}

}  // namespace kx
