// kx_bench: converts generated version-6 databases of several sizes through
// the version-7 engine and copies the same tables with plain SQLite, then
// prints where the conversion's time goes and how it compares.
//
//   kx_bench [--sizes 1000,10000,100000,300000] [--seed 1] [--cache DIR] [--work DIR] [--access DIR]
//            [--row-copy-rows 200000] [--rounds 3]
//
// Each database is also converted as an Access source would be: read into
// its SQLite working copy, which is then converted. --access names a folder
// of real Access files on which the Access reader's own speed is measured
// (default: the shared test data found at configure time; "" for none).
// --row-copy-rows is the size of the 20-column table the row-by-row copy's
// own speed is measured on, in a process of its own that runs the engine with
// the program's settings (this program again, given --row-copy-in DIR: it
// then measures only that copy, in a scratch folder below DIR). --rounds is
// how many times the plain copy (the
// limit) and the whole program run by turns at each size; the fastest of
// each compares, every round is printed.
//
// --cache keeps the generated databases between runs (default: bench-cache
// beside the program); --work is where the scratch folder of the run goes
// (default: the system's temporary folder). Exit status 0 when every
// conversion completed without problems, 1 otherwise, 2 on a usage error or
// a failure of the benchmark itself.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/import.h"
#include "access/mdb_file.h"
#include "access/source_kind.h"
#include "access/sqlite_source.h"
#include "bench/engine_run.h"
#include "bench/fixture_cache.h"
#include "bench/platform_limit.h"
#include "bench/program_run.h"
#include "bench/report.h"
#include "bench/row_copy_rate.h"
#include "bench/scratch_environment.h"
#include "bench/translation_cost.h"
#include "layout/database.h"
#include "platform/sql/progress.h"
#include "platform/win/profile.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace kx::bench;

namespace {

// The largest size runs by default only where the disk has room for it.
constexpr int kLargestDefaultSize = 300000;
// A generated database takes about this much per notice; a size's run keeps
// seven files of about that size at once (copies, conversions, the working
// copy), and its cached database when that is still to be generated.
constexpr std::uintmax_t kBytesPerNotice = 4'800;
constexpr std::uintmax_t kFilesOfARun = 7;

struct Options {
  std::vector<int> sizes{1000, 10000, 100000};
  bool sizesGiven = false;
  std::uint64_t seed = 1;
  fs::path cache;
  fs::path work;
  fs::path access = KX_ACCESS_TESTDATA;  // real Access files for the reader's own speed
  std::int64_t rowCopyRows = 200000;     // the row-by-row copy's own speed
  int rounds = 3;                        // the limit and the program, by turns
  fs::path rowCopyIn;                    // set: measure only the row-by-row copy, in this folder
};

Options parseOptions(int argc, char** argv) {
  Options options;
  options.cache = defaultCacheFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + arg);
    const std::string value = argv[++i];
    if (arg == "--sizes") {
      options.sizes = parseSizes(value);
      options.sizesGiven = true;
    } else if (arg == "--seed")
      options.seed = std::stoull(value);
    else if (arg == "--cache")
      options.cache = fs::absolute(value);
    else if (arg == "--work")
      options.work = fs::absolute(value);
    else if (arg == "--rounds") {
      options.rounds = std::stoi(value);
      if (options.rounds < 1) throw std::invalid_argument("--rounds needs at least 1");
    } else if (arg == "--row-copy-rows")
      options.rowCopyRows = std::stoll(value);
    else if (arg == "--row-copy-in")
      options.rowCopyIn = fs::absolute(value);
    else if (arg == "--access")
      options.access = value.empty() ? fs::path() : fs::absolute(value);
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

SizeRun runSize(int notices, int rounds, const FixtureCache& cache, const ScratchEnvironment& env,
                const fs::path& container, const fs::path& settings) {
  SizeRun run;
  run.notices = notices;
  const auto building = std::chrono::steady_clock::now();
  run.fixture = cache.fixture(notices, &run.fixtureBuilt);
  run.fixtureSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - building).count();

  // The runs read a copy, so the cached file is never touched (and the copy
  // brings it into the page cache for both runs alike); each copy is on the
  // disk before a run starts.
  const fs::path source = env.dataFolder() / "source.mdb";
  const fs::path converted = env.dataFolder() / "converted.mdb";
  const fs::path copied = env.dataFolder() / "copied.mdb";
  copyAtRest(run.fixture, source);
  copyAtRest(container, converted);
  copyAtRest(container, copied);

  run.engine = convertThroughEngine(source, converted, settings);
  // The limit copies the tables the conversion copied.
  std::vector<std::string> tables;
  for (const Phase& phase : run.engine.phases)
    if (phase.kind == PhaseKind::Table) tables.push_back(phase.name);
  // The limit and the whole program, as a user runs it on its own copy of
  // the source, by turns: a slow spell of the machine falls on both alike,
  // and the fastest round of each is what compares.
  const fs::path programSource = env.dataFolder() / "program-source.mdb";
  const fs::path programTarget = env.dataFolder() / "program-target.mdb";
  copyAtRest(run.fixture, programSource);
  std::vector<ProgramResult> programs;
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) copyAtRest(container, copied);
    const std::int64_t writtenBefore = processBytesWritten();
    LimitResult limit = measurePlatformLimit(source, copied, tables);
    const std::int64_t written = writtenBefore >= 0 ? processBytesWritten() - writtenBefore : -1;
    run.limitRounds.push_back(limit.seconds);
    if (round == 0 || limit.seconds < run.limit.seconds) run.limit = std::move(limit);
    if (round == 0 || (written >= 0 && written < run.limitBytesWritten)) run.limitBytesWritten = written;

    std::error_code ignored;
    fs::remove(programTarget, ignored);
    fs::remove(fs::path(programTarget).replace_extension(".log"), ignored);
    programs.push_back(runProgram(
        KX_KESTRIN_PROGRAM,
        {"DBIN=" + programSource.string() + ",", "DBOUT=" + programTarget.string() + ",", "PAUSE=no"},
        env.dataFolder() / "program.err"));
    run.programRounds.push_back(programs.back().seconds);
  }
  run.program = fastestOf(programs);
  run.copiedRows = dataRows(copied, run.limit);
  run.convertedRows = dataRows(converted, run.limit);
  // The same database as an Access source: read into its working copy,
  // then the working copy converted as the utility converts it. (A notice
  // database cannot be written as an Access file here: the import reads the
  // generated database with Jet's types instead of libmdb's pages; the
  // reader's own speed on real Access files is measured apart.)
  const fs::path folder = env.dataFolder() / "working-copy";
  fs::create_directories(folder);
  const fs::path workingCopy = folder / "source.mdb";
  const fs::path fromCopy = env.dataFolder() / "converted-from-copy.mdb";
  const auto importing = std::chrono::steady_clock::now();
  {
    kx::access::SqliteSource jet(source);
    run.importRows = kx::access::importTables(jet, workingCopy, kx::access::ImportLayout::Krv).totalRows();
  }
  run.importSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - importing).count();
  copyAtRest(container, fromCopy);
  run.fromWorkingCopy = convertThroughEngine(workingCopy, fromCopy, settings);
  for (const fs::path& file : {source, converted, copied, fromCopy, programSource, programTarget})
    fs::remove(file);
  std::error_code ignored;
  fs::remove(fs::path(programTarget).replace_extension(".log"), ignored);
  fs::remove_all(folder);
  return run;
}

// Reads every Access file of a folder through the Access reader, passes
// repeated until half a second has gone, and imports it as its own tables.
std::vector<ReaderRate> readerRates(const fs::path& folder, const fs::path& scratch) {
  std::vector<ReaderRate> rates;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return rates;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (kx::access::isAccess(kx::access::fileKind(entry.path()))) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  using Clock = std::chrono::steady_clock;
  for (const fs::path& file : files) {
    ReaderRate rate;
    rate.file = file.filename().string();
    int passes = 0;
    const auto start = Clock::now();
    do {
      kx::access::MdbFile reader(file);
      std::int64_t rows = 0;
      for (const auto& table : reader.tables())
        reader.readRows(table, [&rows](const std::vector<kx::access::Field>&) { ++rows; });
      rate.rows = rows;
      ++passes;
    } while (Clock::now() - start < std::chrono::milliseconds(500));
    rate.readSeconds = std::chrono::duration<double>(Clock::now() - start).count() / passes;
    passes = 0;
    const auto importing = Clock::now();
    do {
      kx::access::MdbFile reader(file);
      kx::access::importTables(reader, scratch / "reader-rate.sqlite", kx::access::ImportLayout::OwnTables);
      ++passes;
    } while (Clock::now() - importing < std::chrono::milliseconds(500));
    rate.importSeconds = std::chrono::duration<double>(Clock::now() - importing).count() / passes;
    fs::remove(scratch / "reader-rate.sqlite");
    rates.push_back(rate);
  }
  return rates;
}

// The row-by-row copy's own speed, printed a line per way of writing. The
// program runs it with the database engine's memory count off, which is
// process-wide and set before the engine's first use: so it is measured in
// a process of its own (this program again, with --row-copy-in), while this
// one keeps the engine's defaults for the limit.
void printRowCopyRates(const Options& options, const fs::path& folder) {
  for (const RowWrites writes : {RowWrites::OneByOne, RowWrites::Batched, RowWrites::None}) {
    const bool batched = writes == RowWrites::Batched;
    const RowCopyRate rate = measureRowCopyRate(
        folder, writes == RowWrites::OneByOne ? options.rowCopyRows / 4 : options.rowCopyRows, writes);
    const char* label = writes == RowWrites::OneByOne ? "row at a time:  "
                        : batched                     ? "batched rows:   "
                                                      : "reading alone:  ";
    std::cout << "  " << label << rate.columns << " columns, " << rate.rows << " rows, "
              << static_cast<std::int64_t>(rate.rowsPerSecond()) << " rows/s (" << rate.seconds << " s)"
              << (batched
                      ? "  goal: at least " + std::to_string(static_cast<std::int64_t>(kGoalRowCopyRate)) +
                            " rows/s, " + (rate.rowsPerSecond() >= kGoalRowCopyRate ? "met" : "NOT met")
                      : std::string())
              << "\n";
  }
}

bool rowCopyAsTheProgram(const char* self, const Options& options) {
  std::vector<std::string> words{
      self, "--row-copy-rows", std::to_string(options.rowCopyRows), "--row-copy-in",
      options.work.empty() ? fs::temp_directory_path().string() : options.work.string()};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "kx_bench: " << e.what() << "\n"
              << "usage: kx_bench [--sizes 1000,10000,100000,300000] [--seed N] [--cache DIR] [--work DIR] "
                 "[--access DIR] [--row-copy-rows N] [--rounds N]\n";
    return 2;
  }

  if (!options.rowCopyIn.empty()) {
    kx::sql::leaveEngineMemoryUncounted();
    try {
      ScratchEnvironment env(options.rowCopyIn);
      printRowCopyRates(options, env.dataFolder());
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "kx_bench: " << e.what() << "\n";
      return 2;
    }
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
    // The program's own settings: the reference folder and the query
    // settings file; it runs without a display.
    const fs::path runtime = env.root() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    env.setEnv("XDG_RUNTIME_DIR", runtime.string());
    env.setEnv("QT_QPA_PLATFORM", "offscreen");
    if (!kx::win::writeProfileString("GLOBAL", "RefDir", refdata.string(), "KX_SOFT.INI") ||
        !kx::win::writeProfileString("TELVARIS70", "ININame", settings.string(), "KX_SOFT.INI") ||
        !kx::win::writeProfileString("GLOBAL", "Brellowick", reference.string(), "KX_SOFT.INI") ||
        !kx::win::writeProfileString("GLOBAL", "EmptyDBV7", container.string(), "KX_SOFT.INI") ||
        !kx::win::writeProfileString("Update", "CriticalDBSize", std::nullopt, settings.string()))
      throw std::runtime_error("cannot write the run's settings below " + env.root().string());

    std::cout << "Conversion benchmark: version-6 databases converted into a fresh version-7 container\n"
              << "engine: mode 0, converting, whole tables, no condition; limit: plain SQLite attach and\n"
              << "insert ... select of every data table into the same container, one transaction\n"
              << "cache: " << options.cache.string() << "\n";
    const FixtureCache cache(options.cache, options.seed);
    if (!options.sizesGiven) {
      // Room for the largest size: the run's files in the scratch folder and,
      // when not cached yet, the generated database in the cache folder.
      fs::create_directories(options.cache);
      const std::uintmax_t one = kBytesPerNotice * kLargestDefaultSize;
      const bool cached = fs::exists(options.cache / cache.fileName(kLargestDefaultSize));
      const std::uintmax_t free = fs::space(env.dataFolder()).available;
      const std::uintmax_t cacheFree = fs::space(options.cache).available;
      struct stat work {};
      struct stat kept {};
      const bool oneDisk = ::stat(env.dataFolder().c_str(), &work) == 0 &&
                           ::stat(options.cache.c_str(), &kept) == 0 && work.st_dev == kept.st_dev;
      const std::uintmax_t needed = one * kFilesOfARun + (cached || !oneDisk ? 0 : one);
      if (free >= needed && (cached || oneDisk || cacheFree >= one))
        options.sizes.push_back(kLargestDefaultSize);
      else
        std::cout << kLargestDefaultSize << " notices left out: " << free / 1'000'000'000 << " GB free below "
                  << env.dataFolder().string() << ", about " << (needed + 999'999'999) / 1'000'000'000
                  << " GB needed\n";
    }
    std::vector<SizeRun> runs;
    for (int notices : options.sizes) {
      runs.push_back(runSize(notices, options.rounds, cache, env, container, settings));
      printSizeRun(std::cout, runs.back());
      std::cout.flush();
    }
    printSummary(std::cout, runs);
    printReaderRates(std::cout, readerRates(options.access, env.dataFolder()));
    printTranslationCost(std::cout, measureTranslationCost(env.dataFolder()));
    std::cout << "\nRow-by-row copy through the driver (the road for sources that cannot be attached)\n";
    std::cout.flush();
    if (!rowCopyAsTheProgram(argv[0], options))
      throw std::runtime_error("the row-by-row copy was not measured");
    return allCompleted(runs) ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "kx_bench: " << e.what() << "\n";
    return 2;
  }
}
