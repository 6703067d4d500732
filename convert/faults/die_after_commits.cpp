// Loaded into the program by the fault suite (LD_PRELOAD): the program is
// killed (SIGKILL) once a number of transactions have been committed into
// one database, as a run killed between two of its commits is.
//
//   KX_DIE_AFTER_COMMITS_OF    the last part of the database file's name
//   KX_DIE_AFTER_COMMITS_FROM  counting starts with the transaction of the
//                              first statement holding this text (any case);
//                              from the first transaction when unset
//   KX_DIE_AFTER_COMMITS       the number of commits that are made: the
//                              process dies as the next one begins, so that
//                              that one is lost
//   KX_DIE_AFTER_COMMITS_TALLY a file that holds, after each commit counted,
//                              the number counted so far (to learn how many
//                              commits a whole run makes)
//
// Every connection the program opens to that file counts, through SQLite's
// automatic extensions.

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "preload_mark.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_commits{0};

std::string lowered(const char* text) {
  std::string out = text ? text : "";
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int onStatement(unsigned, void*, void*, void* text) {
  static const std::string from = lowered(std::getenv("KX_DIE_AFTER_COMMITS_FROM"));
  if (!g_counting && lowered(static_cast<const char*>(text)).find(from) != std::string::npos)
    g_counting = true;
  return 0;
}

int onCommit(void*) {
  static const long limit = std::atol(std::getenv("KX_DIE_AFTER_COMMITS"));
  static const char* tally = std::getenv("KX_DIE_AFTER_COMMITS_TALLY");
  if (g_counting && ++g_commits > limit) std::raise(SIGKILL);
  if (g_counting && tally != nullptr) std::ofstream(tally, std::ios::trunc) << g_commits << "\n";
  return 0;
}

int watch(sqlite3* db, char**, const sqlite3_api_routines*) {
  const char* name = std::getenv("KX_DIE_AFTER_COMMITS_OF");
  const char* file = sqlite3_db_filename(db, "main");
  if (name == nullptr || std::getenv("KX_DIE_AFTER_COMMITS") == nullptr || file == nullptr) return SQLITE_OK;
  const char* last = std::strrchr(file, '/');
  if (std::strcmp(last ? last + 1 : file, name) != 0) return SQLITE_OK;
  sqlite3_commit_hook(db, &onCommit, nullptr);
  if (std::getenv("KX_DIE_AFTER_COMMITS_FROM") != nullptr)
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
  else
    g_counting = true;
  return SQLITE_OK;
}

__attribute__((constructor)) void watchEveryConnection() {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
}

}  // namespace
