/*
 * Opens documents by running xdg-open as a child process and turning its exit status into
 * Windows-style results. openDocumentAwaitingVerdict checks and resolves the path, then calls
 * whichever opener g_opener points at. The default XdgDocumentOpener polls the child until it ends
 * or its wait runs out; a child still running then is handed to a RunningOpener as the late
 * verdict. RecordingDocumentOpener puts itself in place for its lifetime.
 */
#include "platform/win/document.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/win/paths.h"
#include "platform/win/process.h"

namespace kx::win {

namespace fs = std::filesystem;

namespace {

XdgDocumentOpener g_xdgOpener;
// Never null: setDocumentOpener turns a null back into the default.
DocumentOpener* g_opener = &g_xdgOpener;

constexpr const char* kOpenerProgram = "xdg-open";

int verdictOf(const ChildProcess& opener) {
  // Only exit status 0 counts as opened.
  return opener.exitCode() == 0 ? kOpenedDocument : kNoAssociation;
}

std::string whyOf(const ChildProcess& opener) {
  return verdictOf(opener) == kOpenedDocument ? std::string() : whyNotOpened(0, opener.exitCode());
}

// The opener itself, asked whether it has ended. When nobody asks any more
// before it ends, its end is collected in the background.
class RunningOpener final : public LateVerdict {
 public:
  explicit RunningOpener(std::unique_ptr<ChildProcess> opener) : m_opener(std::move(opener)) {}
  std::optional<int> verdict() override {
    if (m_opener->isRunning()) return std::nullopt;
    return verdictOf(*m_opener);
  }
  std::string why() const override { return m_opener->isRunning() ? std::string() : whyOf(*m_opener); }

 private:
  std::unique_ptr<ChildProcess> m_opener;
};

}  // namespace

std::string whyNotOpened(int startError, std::optional<int> exitCode) {
  const std::string program = kOpenerProgram;
  if (startError == ENOENT) return "No program to show it is installed (" + program + ").";
  if (startError != 0)
    return "The program that opens it (" + program + ") could not be started: " + std::strerror(startError) +
           ".";
  return "The program that opens it (" + program + ") failed: it ended with status " +
         (exitCode ? std::to_string(*exitCode) : std::string("unknown")) + ".";
}

// Any result other than kDocumentNotFound gets the ENOENT sentence.
std::string whyNotOpened(int result) {
  if (result == kDocumentNotFound) return "The file does not exist.";
  return whyNotOpened(ENOENT, std::nullopt);
}

DocumentOpening XdgDocumentOpener::open(const std::string& path, const WhileWaiting& whileWaiting) {
  auto opener = std::make_unique<ChildProcess>();
  // A start failure, e.g. ENOENT when xdg-open is absent, returns at once with no late verdict.
  if (const int error = opener->start({kOpenerProgram, path}, {}, true); error != 0)
    return {kNoAssociation, nullptr, whyNotOpened(error, std::nullopt)};
  const auto until = std::chrono::steady_clock::now() + m_verdictWait;
  while (opener->isRunning()) {
    // Once the wait (4 s by default) runs out, the running child counts as opened and is owned by
    // the late verdict from then on.
    if (std::chrono::steady_clock::now() >= until)
      return {kOpenedDocument, std::make_unique<RunningOpener>(std::move(opener)), {}};
    if (whileWaiting) whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return {verdictOf(*opener), nullptr, whyOf(*opener)};
}

DocumentOpener& documentOpener() { return *g_opener; }

DocumentOpener* setDocumentOpener(DocumentOpener* opener) {
  DocumentOpener* previous = g_opener;
  g_opener = opener ? opener : &g_xdgOpener;
  return previous;
}

DocumentOpening openDocumentAwaitingVerdict(std::string_view path, const WhileWaiting& whileWaiting) {
  const std::string local = resolvePath(path);
  std::error_code ec;
  // The error_code overloads keep exists() and absolute() from throwing; a path that cannot be
  // checked counts as missing.
  if (local.empty() || !fs::exists(local, ec))
    return {kDocumentNotFound, nullptr, whyNotOpened(kDocumentNotFound)};
  // An absolute path never starts with "-", so the opener cannot take it for an option.
  const fs::path absolute = fs::absolute(local, ec);
  if (ec) return {kDocumentNotFound, nullptr, whyNotOpened(kDocumentNotFound)};
  // lexically_normal folds "." and ".." parts before the path reaches the opener.
  return documentOpener().open(absolute.lexically_normal().string(), whileWaiting);
}

int openDocument(std::string_view path, const WhileWaiting& whileWaiting) {
  return openDocumentAwaitingVerdict(path, whileWaiting).result;
}

// The previous opener is saved as the recorder installs itself, and put back by the destructor.
RecordingDocumentOpener::RecordingDocumentOpener() : m_previous(setDocumentOpener(this)) {}

RecordingDocumentOpener::~RecordingDocumentOpener() { setDocumentOpener(m_previous); }

DocumentOpening RecordingDocumentOpener::open(const std::string& path, const WhileWaiting&) {
  // Records the normalised absolute path it is given and always reports success.
  m_opened.push_back(path);
  return {kOpenedDocument, nullptr, {}};
}

}  // namespace kx::win
