// Construction of the version-6 pair (the core's, under its own name and
// container key) and its catalogue helpers.

#include "common/krv_connection.h"
#include "platform/sql/odbc.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

// Both constructors pass the same flavour name and container key, so they differ only in the
// source kind; a plain connection always gives kind 0.
KRVv6DatabasePair::KRVv6DatabasePair(TransferWindow* window, sql::Connection* source, sql::Connection* target,
                                     std::string sqlText, std::int16_t mode, std::string targetPath,
                                     IniFileSpec* settings)
    : KRVDatabasePair(Flavour{"KRVv6DatabasePair", "EmptyDBV6"}, SourceKind{0}, window, source, target,
                      std::move(sqlText), mode, std::move(targetPath), settings) {}

// The source kind is the connection's DBMS code, or 0 when source is null.
KRVv6DatabasePair::KRVv6DatabasePair(TransferWindow* window, KRVConnection* source, sql::Connection* target,
                                     std::string sqlText, std::int16_t mode, std::string targetPath,
                                     IniFileSpec* settings)
    : KRVDatabasePair(Flavour{"KRVv6DatabasePair", "EmptyDBV6"}, SourceKind{source ? source->DBMS() : 0},
                      window, source, target, std::move(sqlText), mode, std::move(targetPath), settings) {}

// The column list of the table on the given connection is passed through
// v7::stationColumnsExchanged, so the result depends on the table name and on that connection's
// layout.
std::string KRVv6DatabasePair::GetFieldList(const std::string& table, sql::Connection& conn) {
  return v7::stationColumnsExchanged(table, v7::columnList(table, conn));
}

}  // namespace kx
