// kx_bench_tables: opens table classes of the schema library on generated
// databases and measures what that costs: the time to open a class (which
// runs its query and reads its first page), the memory the process grew by,
// and the time and memory to walk every row.
//
//   kx_bench_tables [--sizes 1000,10000,100000] [--seed 1] [--cache DIR] [--work DIR]
//
// The databases are the conversion benchmark's (same cache, same names).
// Exit status 0 when every class opened and walked its rows, 1 otherwise, 2
// on a usage error.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fixture_cache.h"
#include "bench/scratch_environment.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "schema/table_catalogue.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::vector<int> sizes{1000, 10000, 100000};
  std::uint64_t seed = 1;
  fs::path cache;
  fs::path work;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  options.cache = kx::bench::defaultCacheFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + arg);
    const std::string value = argv[++i];
    if (arg == "--sizes") {
      options.sizes = kx::bench::parseSizes(value);
    } else if (arg == "--seed") {
      options.seed = std::stoull(value);
    } else if (arg == "--cache") {
      options.cache = fs::absolute(value);
    } else if (arg == "--work") {
      options.work = fs::absolute(value);
    } else {
      throw std::invalid_argument("unknown option: " + arg);
    }
  }
  return options;
}

// The process's resident memory in megabytes.
double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct QuietBox final : kx::schema::InfoBox {
  int shown = 0;
  void show(const std::string&, const std::string&) override { ++shown; }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "kx_bench_tables: " << e.what() << "\n"
              << "usage: kx_bench_tables [--sizes 1000,10000,100000] [--seed N] [--cache DIR] [--work DIR]\n";
    return 2;
  }
  int failures = 0;
  try {
    kx::bench::ScratchEnvironment env(options.work);
    fs::create_directories(env.dataFolder());
    const kx::bench::FixtureCache cache(options.cache, options.seed);
    kx::sql::ensureDriverRegistered();
    std::printf("Table classes on generated version-6 databases (rows read a page of %zu at a time)\n",
                kx::schema::SqlTable::kPageRows);
    std::printf("%9s  %-12s %-6s %9s %9s %9s %9s %9s\n", "notices", "class", "conn", "rows", "open s",
                "open MB", "walk s", "walk MB");
    for (int notices : options.sizes) {
      const fs::path database = env.dataFolder() / "tables.mdb";
      fs::copy_file(cache.fixture(notices), database, fs::copy_options::overwrite_existing);
      // The classes' own data source (their default connection), and
      // connections handed in by a caller: one read-only, one writable, all
      // on the same file.
      kx::sql::registerSqliteDataSource("KRV-CD32", database.string(), true);
      kx::sql::registerSqliteDataSource("KRV-CD32-W", database.string(), false);
      kx::sql::Connection readOnly, writable;
      for (auto [connection, dsn] : {std::pair{&readOnly, "KRV-CD32"}, std::pair{&writable, "KRV-CD32-W"}})
        if (!connection->connect(dsn, "admin", ""))
          throw std::runtime_error("cannot open " + database.string() + ": " +
                                   connection->status().describe());
      kx::schema::PlainConnection readAccess(readOnly), writeAccess(writable);
      struct Run {
        const char* cls;
        const char* conn;  // "own", "ro" or "rw"
        kx::schema::TableConnection* access;
      };
      for (const auto& [cls, conn, access] :
           {Run{"ZOR4_COM_EL", "own", nullptr}, Run{"ZOR4_GRP", "own", nullptr},
            Run{"ZOR4_ASSGN", "own", nullptr}, Run{"ZOR4_GRP", "ro", &readAccess},
            Run{"ZOR4_GRP", "rw", &writeAccess}}) {
        QuietBox box;
        const double before = residentMb();
        const auto opening = Clock::now();
        auto table = kx::schema::createTable(cls, std::nullopt, access, std::nullopt, &box);
        const double openSeconds = secondsSince(opening);
        const double openMb = residentMb() - before;
        if (!table->isOpen() || table->status()) {
          std::printf("%9d  %-12s %-6s failed: %s\n", notices, cls, conn,
                      table->status() ? table->status()->describe().c_str() : "not open");
          ++failures;
          continue;
        }
        const auto walking = Clock::now();
        long long rows = 0;
        for (; !table->eof(); table->Skip()) {
          (void)table->FIELDGET(1);
          ++rows;
        }
        const double walkSeconds = secondsSince(walking);
        const double walkMb = residentMb() - before;
        std::printf("%9d  %-12s %-6s %9lld %9.3f %9.1f %9.3f %9.1f\n", notices, cls, conn, rows, openSeconds,
                    openMb, walkSeconds, walkMb);
        if (table->status()) ++failures;
      }
      readOnly.disconnect();
      writable.disconnect();
      fs::remove(database);
    }
  } catch (const std::exception& e) {
    std::cerr << "kx_bench_tables: " << e.what() << "\n";
    return 2;
  }
  return failures ? 1 : 0;
}
