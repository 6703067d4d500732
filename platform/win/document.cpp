#include "platform/win/document.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/win/paths.h"
#include "platform/win/process.h"

namespace kx::win {

namespace fs = std::filesystem;

namespace {

XdgDocumentOpener g_xdgOpener;
DocumentOpener* g_opener = &g_xdgOpener;

int verdictOf(const ChildProcess& opener) {
  return opener.exitCode() == 0 ? kOpenedDocument : kNoAssociation;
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

 private:
  std::unique_ptr<ChildProcess> m_opener;
};

}  // namespace

DocumentOpening XdgDocumentOpener::open(const std::string& path, const WhileWaiting& whileWaiting) {
  auto opener = std::make_unique<ChildProcess>();
  if (opener->start({"xdg-open", path}, {}, true) != 0) return {kNoAssociation, nullptr};
  const auto until = std::chrono::steady_clock::now() + m_verdictWait;
  while (opener->isRunning()) {
    if (std::chrono::steady_clock::now() >= until)
      return {kOpenedDocument, std::make_unique<RunningOpener>(std::move(opener))};
    if (whileWaiting) whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return {verdictOf(*opener), nullptr};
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
  if (local.empty() || !fs::exists(local, ec)) return {kDocumentNotFound, nullptr};
  // An absolute path never starts with "-", so the opener cannot take it for an option.
  const fs::path absolute = fs::absolute(local, ec);
  if (ec) return {kDocumentNotFound, nullptr};
  return documentOpener().open(absolute.lexically_normal().string(), whileWaiting);
}

int openDocument(std::string_view path, const WhileWaiting& whileWaiting) {
  return openDocumentAwaitingVerdict(path, whileWaiting).result;
}

RecordingDocumentOpener::RecordingDocumentOpener() : m_previous(setDocumentOpener(this)) {}

RecordingDocumentOpener::~RecordingDocumentOpener() { setDocumentOpener(m_previous); }

DocumentOpening RecordingDocumentOpener::open(const std::string& path, const WhileWaiting&) {
  m_opened.push_back(path);
  return {kOpenedDocument, nullptr};
}

}  // namespace kx::win
