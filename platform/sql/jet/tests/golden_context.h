#pragma once
// A translation context whose resolvers map paths and data sources to fixed
// local names, so expected texts do not depend on the machine.

#include <string>
#include <vector>

#include "jet/lexer.h"
#include "jet/translator.h"

namespace kx::jet::test {

inline Context goldenContext(Dialect dialect = Dialect::Jet) {
  Context ctx;
  ctx.dialect = dialect;
  ctx.resolvePath = [](const std::string& path) {
    return "/data/" + lower(path.substr(path.find_last_of("\\/") + 1));
  };
  ctx.resolveDataSource = [](const std::string& connect) {
    const std::string lowered = lower(connect);
    const size_t at = lowered.find("dsn=");
    if (at == std::string::npos) throw TranslateError("no data source named in " + maskPasswords(connect));
    const size_t end = lowered.find(';', at);
    return "/data/dsn-" +
           lowered.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4) + ".db";
  };
  // One table of the catalogue, for the conversion of values written into dates.
  ctx.columnsOf = [](const std::string& schema, const std::string& table) {
    std::vector<Context::TableColumn> out;
    if (schema == "main" && equalsNoCase(table, "upd_hist"))
      out = {{"d_update", "TIMESTAMP"}, {"oper_id", "CHAR(20)"}, {"f_success", "CHAR(1)"}};
    return out;
  };
  return ctx;
}

}  // namespace kx::jet::test
