#pragma once
// Opening a document with the program associated with it. The default opener
// starts xdg-open with the document's absolute path as its one argument (no
// shell, so nothing in the name is ever run as a command) and waits for its
// verdict. The opener is replaceable, so that tests record documents instead
// of opening windows.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::win {

// Results, as the Windows shell gives them: above 32 on success.
inline constexpr int kOpenedDocument = 33;
inline constexpr int kDocumentNotFound = 2;  // the file does not exist
inline constexpr int kNoAssociation = 31;    // no program could be started for it

// Called now and then while an opener waits for its verdict, so that a user
// interface can repaint meanwhile.
using WhileWaiting = std::function<void()>;

class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // Opens an existing document (an absolute local path).
  virtual int open(const std::string& path, const WhileWaiting& whileWaiting) = 0;
};

// The default opener. xdg-open ends at once with a failure status when no
// program can show the document (status 3 on a machine without a desktop or
// a viewer for the type), ends at once with 0 when it has handed the document
// to a desktop, and otherwise runs the viewer itself until the viewer is
// closed: no verdict within the wait means a viewer is showing the document.
class XdgDocumentOpener final : public DocumentOpener {
 public:
  explicit XdgDocumentOpener(std::chrono::milliseconds verdictWait = std::chrono::seconds(4))
      : m_verdictWait(verdictWait) {}
  int open(const std::string& path, const WhileWaiting& whileWaiting) override;

 private:
  std::chrono::milliseconds m_verdictWait;
};

DocumentOpener& documentOpener();
// Installs an opener (not owned; null restores the default) and returns the
// previous one.
DocumentOpener* setDocumentOpener(DocumentOpener* opener);

// Opens a document named by a Windows or local path: the path is resolved,
// a missing file gives kDocumentNotFound without starting anything. Returns
// kOpenedDocument, or kNoAssociation when nothing could open it.
int openDocument(std::string_view path, const WhileWaiting& whileWaiting = {});

// Test double: records the documents, installs itself and restores the
// previous opener when it goes away.
class RecordingDocumentOpener final : public DocumentOpener {
 public:
  RecordingDocumentOpener();
  ~RecordingDocumentOpener() override;
  RecordingDocumentOpener(const RecordingDocumentOpener&) = delete;
  RecordingDocumentOpener& operator=(const RecordingDocumentOpener&) = delete;

  int open(const std::string& path, const WhileWaiting& whileWaiting) override;
  const std::vector<std::string>& opened() const { return m_opened; }

 private:
  std::vector<std::string> m_opened;
  DocumentOpener* m_previous = nullptr;
};

}  // namespace kx::win
