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

}  // namespace

int XdgDocumentOpener::open(const std::string& path, const WhileWaiting& whileWaiting) {
  // A viewer still running when the wait ends goes on alone; its end is
  // collected in the background.
  ChildProcess opener;
  if (opener.start({"xdg-open", path}, {}, true) != 0) return kNoAssociation;
  const auto until = std::chrono::steady_clock::now() + m_verdictWait;
  while (opener.isRunning()) {
    if (std::chrono::steady_clock::now() >= until) return kOpenedDocument;
    if (whileWaiting) whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return opener.exitCode() == 0 ? kOpenedDocument : kNoAssociation;
}

DocumentOpener& documentOpener() { return *g_opener; }

DocumentOpener* setDocumentOpener(DocumentOpener* opener) {
  DocumentOpener* previous = g_opener;
  g_opener = opener ? opener : &g_xdgOpener;
  return previous;
}

int openDocument(std::string_view path, const WhileWaiting& whileWaiting) {
  const std::string local = resolvePath(path);
  std::error_code ec;
  if (local.empty() || !fs::exists(local, ec)) return kDocumentNotFound;
  // An absolute path never starts with "-", so the opener cannot take it for an option.
  const fs::path absolute = fs::absolute(local, ec);
  if (ec) return kDocumentNotFound;
  return documentOpener().open(absolute.lexically_normal().string(), whileWaiting);
}

RecordingDocumentOpener::RecordingDocumentOpener() : m_previous(setDocumentOpener(this)) {}

RecordingDocumentOpener::~RecordingDocumentOpener() { setDocumentOpener(m_previous); }

int RecordingDocumentOpener::open(const std::string& path, const WhileWaiting&) {
  m_opened.push_back(path);
  return kOpenedDocument;
}

}  // namespace kx::win
