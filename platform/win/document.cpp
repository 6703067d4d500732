#include "platform/win/document.h"

#include <filesystem>
#include <system_error>

#include "platform/win/paths.h"
#include "platform/win/process.h"

namespace kx::win {

namespace fs = std::filesystem;

namespace {

class XdgDocumentOpener final : public DocumentOpener {
 public:
  int open(const std::string& path) override {
    ChildProcess opener;  // the opener goes on alone; its end is collected in the background
    return opener.start({"xdg-open", path}, {}, true) == 0 ? kOpenedDocument : kNoAssociation;
  }
};

XdgDocumentOpener g_xdgOpener;
DocumentOpener* g_opener = &g_xdgOpener;

}  // namespace

DocumentOpener& documentOpener() { return *g_opener; }

DocumentOpener* setDocumentOpener(DocumentOpener* opener) {
  DocumentOpener* previous = g_opener;
  g_opener = opener ? opener : &g_xdgOpener;
  return previous;
}

int openDocument(std::string_view path) {
  const std::string local = resolvePath(path);
  std::error_code ec;
  if (local.empty() || !fs::exists(local, ec)) return kDocumentNotFound;
  // An absolute path never starts with "-", so the opener cannot take it for an option.
  const fs::path absolute = fs::absolute(local, ec);
  if (ec) return kDocumentNotFound;
  return documentOpener().open(absolute.lexically_normal().string());
}

RecordingDocumentOpener::RecordingDocumentOpener() : m_previous(setDocumentOpener(this)) {}

RecordingDocumentOpener::~RecordingDocumentOpener() { setDocumentOpener(m_previous); }

int RecordingDocumentOpener::open(const std::string& path) {
  m_opened.push_back(path);
  return kOpenedDocument;
}

}  // namespace kx::win
