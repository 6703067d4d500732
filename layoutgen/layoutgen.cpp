// kx_layoutgen: writes the databases of the layout catalogue.
//
//   kx_layoutgen containers <folder> [--rows <folder>]
//                                           every container and template of the
//                                           reference folder, with the reference
//                                           rows (built in, or <table>.rows files;
//                                           with these the folder's reference
//                                           database gets the ant_type list too)
//   kx_layoutgen container <version> <file> the empty container of any layout
//   kx_layoutgen reference <file> [--rows <folder>]
//                                           the reference database
//   kx_layoutgen fixture --version <v> --notices <n> --seed <s> <file>
//   kx_layoutgen counts <file>              rows per table
//   kx_layoutgen import <access file> <sqlite file>
//                                           an Access file read into SQLite

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/import.h"
#include "access/working_copy.h"
#include "layout/catalogue.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "layout/reference_data.h"

namespace {

// The reference database of a reference folder, as the settings name it by default.
constexpr const char* kReferenceDatabase = "Brellowick.mdb";

int usage() {
  std::cerr << "usage: kx_layoutgen containers <folder> [--rows <folder>]\n"
               "       kx_layoutgen container <version> <file>\n"
               "       kx_layoutgen reference <file> [--rows <folder>]\n"
               "       kx_layoutgen fixture --version <v> --notices <n> --seed <s>\n"
               "                            [--deletions <n>] [--without-reason <n>] <file>\n"
               "       kx_layoutgen counts <file>\n"
               "       kx_layoutgen import <access file> <sqlite file>\n";
  return 2;
}

// A whole number of the command line; throws with the option's name.
long long number(const std::string& option, const std::string& text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(option + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

int run(const std::vector<std::string>& args) {
  namespace kl = kx::layout;
  if (args.empty()) return usage();
  const std::string& command = args[0];
  if (command == "containers" && (args.size() == 2 || (args.size() == 4 && args[2] == "--rows"))) {
    const auto& catalogue = kl::Catalogue::builtIn();
    const auto rows = args.size() == 4 ? kl::referenceRowsFrom(args[3]) : kl::builtInReferenceRows();
    for (const auto& file : kl::referenceFolderContainers()) {
      kl::writeContainer(catalogue, file.version, std::filesystem::path(args[1]) / file.file, rows,
                         file.withKeyLists);
    }
    if (args.size() == 4) {
      // The version-6 step reloads ant_type from the reference database's
      // rf_ant_type: the regulator's list goes there as well.
      const auto reference = std::filesystem::path(args[1]) / kReferenceDatabase;
      if (std::filesystem::exists(reference)) {
        kl::replaceReferenceAntennaTypes(reference, rows);
      } else {
        kl::writeReferenceDatabase(reference, rows);
      }
    }
    return 0;
  }
  if (command == "container" && args.size() == 3) {
    kl::writeContainer(args[1], args[2]);
    return 0;
  }
  if (command == "reference" && (args.size() == 2 || (args.size() == 4 && args[2] == "--rows"))) {
    kl::writeReferenceDatabase(
        args[1], args.size() == 4 ? kl::referenceRowsFrom(args[3]) : kl::builtInReferenceRows());
    return 0;
  }
  if (command == "fixture" && args.size() >= 2 && args.size() % 2 == 0 && args.back().rfind('-', 0) != 0) {
    kl::FixtureOptions options;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      const std::string& option = args[i];
      const std::string& value = args[i + 1];
      if (option == "--version") {
        options.version = value;
      } else if (option == "--notices") {
        options.notices = static_cast<int>(number(option, value));
      } else if (option == "--seed") {
        options.seed = static_cast<std::uint64_t>(number(option, value));
      } else if (option == "--deletions") {
        options.deletedNotices = static_cast<int>(number(option, value));
      } else if (option == "--without-reason") {
        options.noticesWithoutReason = static_cast<int>(number(option, value));
      } else {
        return usage();
      }
    }
    kl::FixtureBuilder(options).build(args.back());
    return 0;
  }
  if (command == "counts" && args.size() == 2) {
    for (const auto& [table, rows] : kl::countRows(args[1])) std::cout << table << ' ' << rows << '\n';
    return 0;
  }
  if (command == "import" && args.size() == 3) {
    // A notice database is laid out as the catalogue's layout for its
    // version; any other Access file keeps its own tables and types.
    const auto report = kx::access::importAccessFile(args[1], args[2], kx::access::ImportLayout::Automatic);
    for (const auto& note : report.notes) std::cerr << "kx_layoutgen: " << note << '\n';
    std::cout << (report.layoutVersion.empty() ? "own tables" : "layout " + report.layoutVersion) << ", "
              << report.rows.size() << " tables, " << report.totalRows() << " rows\n";
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "kx_layoutgen: " << e.what() << '\n';
    return 1;
  }
}
