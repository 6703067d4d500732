#pragma once
// What the adjusted copies read of the source alone, worked out ahead on a
// thread and a connection of their own while the run copies other tables:
// the Q- and G-dates per group ("dates"), the fdg_ref rows the date
// adjustment keeps, renumbered ("fdg_rows", its notices' reasons and its
// groups read from the source), and the gpub rows of the QOLT pairs
// ("qolt_rows"). They go into a scratch database file of their own, which
// the target's connection then reads; the source is opened read-only. Each
// part is there or not; a part that is not leaves its copy to work it out
// itself. A file a write failed in part-way (the scratch folder's disk full)
// offers no part, and goes at once.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct sqlite3;

namespace kx::adjust {

class PreparedRows {
 public:
  PreparedRows() = default;
  ~PreparedRows();
  PreparedRows(const PreparedRows&) = delete;
  PreparedRows& operator=(const PreparedRows&) = delete;

  // Starts the work on the source file (a local path) into a new scratch
  // file, in a folder of its own in the temporary folder; without a
  // usable temporary folder, nothing is prepared.
  void start(const std::string& sourceFile);
  // Waits for the work; the parts that are there.
  const std::set<std::string>& parts();
  // The scratch file (empty before start).
  const std::filesystem::path& file() const { return m_file; }
  // Stops the work where it is and removes the scratch file.
  void discard();

 private:
  void work(std::string sourceFile);

  std::filesystem::path m_folder;  // made for the scratch file alone
  std::filesystem::path m_file;
  std::thread m_worker;
  std::mutex m_mutex;
  sqlite3* m_db = nullptr;  // while the work runs
  std::set<std::string> m_parts;
};

}  // namespace kx::adjust
