// Placeholder until the translator lands: passes the text through unchanged.
#include "jet/translator.h"

namespace kx::jet {

Translation translate(std::string_view jetSql, Context&) {
  Translation t;
  t.statements.emplace_back(jetSql);
  return t;
}

MappedError mapSqliteError(std::string_view sqlState, int nativeError, std::string_view message) {
  return {std::string(sqlState), nativeError, std::string(message)};
}

}  // namespace kx::jet
