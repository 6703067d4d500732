#include "tools/browser_export.h"

#include <QWidget>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/spawn_process.h"
#include "common/system_utilities.h"
#include "common/wait_window.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "text_helpers.h"
#include "tools/list_export.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

const char* const kCrLf = "\r\n";

// The shell that owns the wait window: the list window's owner, or that
// owner's owner, when it is the shell.
QWidget* waitWindowOwner(ListWindowRole& listWindow) {
  Owner* owner = listWindow.owner();
  if (answers<SpaceShellRole>(owner)) return dynamic_cast<QWidget*>(owner);
  if (auto* owned = answers<OwnedRole>(owner)) {
    Owner* ownersOwner = owned->owner();
    if (answers<SpaceShellRole>(ownersOwner)) return dynamic_cast<QWidget*>(ownersOwner);
  }
  return nullptr;
}

std::unique_ptr<WaitWindow> openWaitWindow(ListWindowRole& listWindow, const std::string& text) {
  QWidget* shell = waitWindowOwner(listWindow);
  return shell ? std::make_unique<WaitWindow>(shell, text, false) : nullptr;
}

void closeWaitWindow(std::unique_ptr<WaitWindow>& wait) {
  if (!wait) return;
  wait->hide();
  wait->EndDialog();
  wait.reset();
}

void noExport(const std::string& listName) {
  infoBox("No Export Available", "Export for the " + listName + " list hasn't been implemented yet.");
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(win::resolvePath(path), ec);
}

// Puts the current folder back when the export ends.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() {
    std::error_code ec;
    m_folder = fs::current_path(ec);
  }
  ~CurrentFolderGuard() { restore(); }
  void restore() {
    std::error_code ec;
    if (!m_folder.empty()) fs::current_path(m_folder, ec);
  }

 private:
  fs::path m_folder;
};

// The save-file dialog and the question about an existing file. Returns the
// path and the answer (1 or 2; 2 for a new file), or nothing when cancelled.
struct Target {
  std::string path;
  int answer = 2;
};

std::optional<Target> askTarget(const std::string& caption, const std::string& filter,
                                const std::string& folder, const std::string& extension,
                                const std::string& questionTitle,
                                const std::function<std::string(const std::string&)>& questionText,
                                const std::vector<std::string>& options, const void* dialogOwner,
                                Owner* questionOwner) {
  for (;;) {
    BoxRequest request;
    request.kind = BoxKind::SaveFile;
    request.title = caption;
    request.options = {filter};
    request.startFolder = folder;
    request.owner = dialogOwner;
    const BoxAnswer answer = prompts().ask(request);
    if (answer.result != kAnswerOk || answer.text.empty()) return std::nullopt;
    std::string path = answer.text;
    if (path.find('.') == std::string::npos) path += extension;
    if (!exists(path)) return Target{path, 2};
    const int choice = optionBox(questionTitle, questionText(lower(path)), options, {}, 0, questionOwner);
    if (choice == 1 || choice == 2) return Target{path, choice};
  }
}

std::string sqlTextLiteral(const std::string& text) { return replaceAll(text, "'", "''"); }

}  // namespace

bool ExportBrowser2Table(ListWindowRole& listWindow, const std::string& listName, const std::string& folder,
                         const FieldList& extraColumns) {
  DoEvents();
  DataServer* server = listWindow.Server();
  if (!server || server->SQLString().empty() || !server->Connection()) {
    noExport(listName);
    return false;
  }
  CurrentFolderGuard folderGuard;
  const auto target = askTarget(
      "Export " + listName + " List to MS-Access database table", "*.mdb", folder, ".mdb",
      listName + " Export",
      [](const std::string& path) {
        return "The database " + path +
               " already exists.  Do you wish to insert the new data to this file or overwrite the existing "
               "database?";
      },
      {"Append", "Overwrite"}, &listWindow, listWindow.owner());
  if (!target) return false;
  const std::string& path = target->path;

  if (target->answer != 1) {
    const std::string templ =
        GetQuickProfileString("KX_SOFT.INI", "Global", "EmptyDBV5", "c:\\kx_soft\\refdata\\ap4_v5.mdb");
    std::error_code ec;
    fs::copy_file(win::resolvePath(templ), win::resolvePath(path), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      infoBox("File Creation Error", "Can't create file " + path);
      return false;
    }
  }

  const std::string table = exportTableName(listName, QDateTime::currentDateTime());
  auto wait = openWaitWindow(listWindow, "Exporting " + listName + " query results to database table...");

  std::string statement;
  if (DataBrowser* browser = listWindow.Browser())
    statement = AdjustSQL2Browser(lower(server->SQLString()), *browser, extraColumns);
  else
    statement = lower(server->SQLString());
  // Only the outer query's FROM takes the into clause; the path is quoted as SQL text.
  const std::size_t from = outerFrom(statement);
  if (from != std::string::npos)
    statement.insert(from, "into " + table + " in '" + sqlTextLiteral(path) + "' ");

  auto* debug = answers<DebugOnRole>(listWindow.owner());
  if (debug && debug->DebugOn())
    infoBox("Export Test: " + table, "Exporting to file: " + path + "\n\n" + statement);

  sql::Statement run(*server->Connection(), statement);
  bool ok = run.execute();
  if (ok) {
    run.commit();
    closeWaitWindow(wait);
    infoBox("Query List Export Successful",
            "The results of this data list have been exported to the database table '" + table +
                "' in the database file " + path);
  } else {
    closeWaitWindow(wait);
    errorBox("SQL Error", run.status().describe());
  }
  run.drop();
  return ok;
}

void ExportBrowser2XL(ListWindowRole& listWindow, const std::string& listName, const std::string& folder) {
  DoEvents();
  DataServer* server = listWindow.Server();
  if (!server || server->SQLString().empty()) {
    noExport(listName);
    return;
  }
  CurrentFolderGuard folderGuard;

  const std::string rootDir = GetQuickProfileString("KX_SOFT.INI", "Global", "RootDir");
  std::string program = rootDir + "\\System32" + "\\Pellorin.exe";
  if (!exists(program))
    program =
        GetQuickProfileString(win::resolvePath(rootDir + "\\Telvaris\\Telvaris.ini"), "Paths", "Pellorin") +
        "\\Pellorin.exe";

  const auto target = askTarget(
      "Export " + listName + " List to MS-Excel Spreadsheet", "*.xls", folder, ".xls",
      listName + " Export to MS-Excel",
      [](const std::string& path) {
        return "The MS-Excel file " + path +
               " already exists.Do you wish to insert the new data into this file as a new worksheet or "
               "completely "
               "overwrite the existing file?";
      },
      {"Insert", "Overwrite"}, listWindow.owner(), listWindow.owner());
  if (!target) return;
  const std::string& path = target->path;
  const bool insert = target->answer == 1;
  if (!insert && exists(path)) {
    // Overwrite: the exporter adds to a workbook that exists, so the old one goes first.
    std::error_code ec;
    fs::remove(win::resolvePath(path), ec);
    if (ec) {
      infoBox("File Creation Error", "Can't overwrite file " + path + ": " + ec.message());
      return;
    }
  }

  const std::string table = exportTableName(listName, QDateTime::currentDateTime());
  const std::string scriptPath = win::resolvePath(folder) + "/" + table + ".pqm";
  std::ofstream script(scriptPath, std::ios::binary | std::ios::trunc);
  if (!script) {
    infoBox("File Creation Error", "Can't create file " + scriptPath);
    return;
  }
  auto wait =
      openWaitWindow(listWindow, "Exporting " + listName + " query results to MS-Excel spreadsheet...");

  FieldList columns;
  if (DataBrowser* browser = listWindow.Browser()) columns = exportColumns(*browser);
  WriteExporterScript(script, *server, columns, path, table);
  script.close();
  folderGuard.restore();

  // The script's path is quoted, so that blanks in it keep it one argument.
  SpawnProcess exporter(win::resolvePath(program), "\"" + scriptPath + "\"", 0,
                        win::resolvePath(rootDir + "\\System32"));
  const bool started = exporter.spawnedOK();
  if (started) exporter.waitUntilFinished();
  closeWaitWindow(wait);

  const std::string caption = listName + " Export to MS-Excel";
  // An exporter that ran but wrote nothing is a failure, not a worksheet.
  const std::optional<int> status = started ? exporter.exitCode() : std::nullopt;
  if (started && status && *status != 0) {
    win::soundOutput().beep(win::kBeepOk);
    errorBox(caption, "The exporting process could not write the worksheet [" + table +
                          "] into the file: " + path + "\n(exit status " + std::to_string(*status) +
                          ", script " + scriptPath + ")");
  } else if (started && insert) {
    infoBox(caption, "A new worksheet named [" + table + "] has been added\nto the existing file: " + path);
  } else if (started) {
    infoBox(caption, "A worksheet named [" + table + "] has been created\nin the new file: " + path);
  } else {
    win::soundOutput().beep(win::kBeepOk);
    infoBox(
        caption,
        "Unable to spawn the exporting process.\nPlease verify that you have installed the QEL's 'Pellorin' "
        "software!");
  }
}

}  // namespace kx
