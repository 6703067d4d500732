#pragma once
// Opening a document with the program associated with it. The default opener
// starts xdg-open with the document's absolute path as its one argument (no
// shell, so nothing in the name is ever run as a command). The opener is
// replaceable, so that tests record documents instead of opening windows.

#include <string>
#include <string_view>
#include <vector>

namespace kx::win {

// Results, as the Windows shell gives them: above 32 on success.
inline constexpr int kOpenedDocument = 33;
inline constexpr int kDocumentNotFound = 2;  // the file does not exist
inline constexpr int kNoAssociation = 31;    // no program could be started for it

class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // Opens an existing document (an absolute local path).
  virtual int open(const std::string& path) = 0;
};

DocumentOpener& documentOpener();
// Installs an opener (not owned; null restores the default) and returns the
// previous one.
DocumentOpener* setDocumentOpener(DocumentOpener* opener);

// Opens a document named by a Windows or local path: the path is resolved,
// a missing file gives kDocumentNotFound without starting anything.
int openDocument(std::string_view path);

// Test double: records the documents, installs itself and restores the
// previous opener when it goes away.
class RecordingDocumentOpener final : public DocumentOpener {
 public:
  RecordingDocumentOpener();
  ~RecordingDocumentOpener() override;
  RecordingDocumentOpener(const RecordingDocumentOpener&) = delete;
  RecordingDocumentOpener& operator=(const RecordingDocumentOpener&) = delete;

  int open(const std::string& path) override;
  const std::vector<std::string>& opened() const { return m_opened; }

 private:
  std::vector<std::string> m_opened;
  DocumentOpener* m_previous = nullptr;
};

}  // namespace kx::win
