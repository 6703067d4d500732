// kx_bench: converts generated version-6 databases of several sizes through
// the version-7 engine and copies the same tables with plain SQLite, then
// prints where the conversion's time goes and how it compares.
//
//   kx_bench [--sizes 1000,10000,100000] [--seed 1] [--cache DIR] [--work DIR]
//
// --cache keeps the generated databases between runs (default: bench-cache
// beside the program); --work is where the scratch folder of the run goes
// (default: the system's temporary folder). Exit status 0 when every
// conversion completed without problems, 1 otherwise, 2 on a usage error or
// a failure of the benchmark itself.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine_run.h"
#include "bench/fixture_cache.h"
#include "bench/platform_limit.h"
#include "bench/report.h"
#include "bench/scratch_environment.h"
#include "layout/database.h"
#include "platform/win/profile.h"

namespace fs = std::filesystem;
using namespace kx::bench;

namespace {

struct Options {
  std::vector<int> sizes{1000, 10000, 100000};
  std::uint64_t seed = 1;
  fs::path cache;
  fs::path work;
};

std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    std::size_t used = 0;
    const int n = std::stoi(item, &used);
    if (used != item.size() || n < 1) throw std::invalid_argument("not a number of notices: " + item);
    sizes.push_back(n);
    pos = comma + 1;
  }
  return sizes;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  options.cache = (ec ? fs::current_path() : self.parent_path()) / "bench-cache";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + arg);
    const std::string value = argv[++i];
    if (arg == "--sizes")
      options.sizes = parseSizes(value);
    else if (arg == "--seed")
      options.seed = std::stoull(value);
    else if (arg == "--cache")
      options.cache = fs::absolute(value);
    else if (arg == "--work")
      options.work = fs::absolute(value);
    else
      throw std::invalid_argument("unknown option: " + arg);
  }
  return options;
}

std::map<std::string, std::int64_t> dataRows(const fs::path& database, const LimitResult& limit) {
  const auto all = kx::layout::countRows(database);
  std::map<std::string, std::int64_t> rows;
  for (const LimitTable& t : limit.tables) {
    const auto it = all.find(t.name);
    rows[t.name] = it == all.end() ? -1 : it->second;
  }
  return rows;
}

SizeRun runSize(int notices, const FixtureCache& cache, const ScratchEnvironment& env,
                const fs::path& container, const fs::path& settings) {
  SizeRun run;
  run.notices = notices;
  const auto building = std::chrono::steady_clock::now();
  run.fixture = cache.fixture(notices, &run.fixtureBuilt);
  run.fixtureSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - building).count();

  // The runs read a copy, so the cached file is never touched (and the copy
  // brings it into the page cache for both runs alike).
  const fs::path source = env.dataFolder() / "source.mdb";
  const fs::path converted = env.dataFolder() / "converted.mdb";
  const fs::path copied = env.dataFolder() / "copied.mdb";
  fs::copy_file(run.fixture, source, fs::copy_options::overwrite_existing);
  fs::copy_file(container, converted, fs::copy_options::overwrite_existing);
  fs::copy_file(container, copied, fs::copy_options::overwrite_existing);

  run.engine = convertThroughEngine(source, converted, settings);
  // The limit copies the tables the conversion copied.
  std::vector<std::string> tables;
  for (const Phase& phase : run.engine.phases)
    if (phase.kind == PhaseKind::Table) tables.push_back(phase.name);
  run.limit = measurePlatformLimit(source, copied, tables);
  run.copiedRows = dataRows(copied, run.limit);
  run.convertedRows = dataRows(converted, run.limit);
  for (const fs::path& file : {source, converted, copied}) fs::remove(file);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "kx_bench: " << e.what() << "\n"
              << "usage: kx_bench [--sizes 1000,10000,100000] [--seed N] [--cache DIR] [--work DIR]\n";
    return 2;
  }

  try {
    ScratchEnvironment env(options.work);
    const fs::path refdata = env.root() / "refdata";
    fs::create_directories(refdata);
    const fs::path container = refdata / "ap4_v7.mdb";
    const fs::path reference = refdata / "brellowick.mdb";
    kx::layout::writeContainer("7", container);
    kx::layout::writeReferenceDatabase(reference);
    const fs::path settings = env.root() / "kxquery.ini";
    if (!kx::win::writeProfileString("GLOBAL", "Brellowick", reference.string(), "KX_SOFT.INI") ||
        !kx::win::writeProfileString("GLOBAL", "EmptyDBV7", container.string(), "KX_SOFT.INI") ||
        !kx::win::writeProfileString("Update", "CriticalDBSize", std::nullopt, settings.string()))
      throw std::runtime_error("cannot write the run's settings below " + env.root().string());

    std::cout << "Conversion benchmark: version-6 databases converted into a fresh version-7 container\n"
              << "engine: mode 0, converting, whole tables, no condition; limit: plain SQLite attach and\n"
              << "insert ... select of every data table into the same container, one transaction\n"
              << "cache: " << options.cache.string() << "\n";
    const FixtureCache cache(options.cache, options.seed);
    std::vector<SizeRun> runs;
    for (int notices : options.sizes) {
      runs.push_back(runSize(notices, cache, env, container, settings));
      printSizeRun(std::cout, runs.back());
      std::cout.flush();
    }
    printSummary(std::cout, runs);
    return allCompleted(runs) ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "kx_bench: " << e.what() << "\n";
    return 2;
  }
}
