#pragma once
// Opening a document with the program associated with it. The default opener
// starts xdg-open with the document's absolute path as its one argument (no
// shell, so nothing in the name is ever run as a command) and waits for its
// verdict. The opener is replaceable, so that tests record documents instead
// of opening windows.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

// The verdict of an opener that was still running when the wait for it
// ended: a viewer it runs itself is showing the document, or it is slow to
// give up (a busy machine).
class LateVerdict {
 public:
  virtual ~LateVerdict() = default;
  // Nothing while the opener runs; then kOpenedDocument when it ended with
  // success, kNoAssociation when it failed. Never waits.
  virtual std::optional<int> verdict() = 0;
  // Once the verdict is a failure: why, in a sentence (empty when unknown).
  virtual std::string why() const { return {}; }
};

// What an opening came to: the result, and when the opener was still running
// as the wait ended (the result is kOpenedDocument then), its verdict to come.
struct DocumentOpening {
  int result = kNoAssociation;
  std::unique_ptr<LateVerdict> later;
  // When the document was not opened: why, in a sentence (empty when the
  // opener does not say).
  std::string why;
};

// Why the default opener did not open a document, in a sentence: it could not
// be started (startError, an errno: ENOENT when it is not installed), or it
// ran and ended with a failure status (exitCode: the exit code, or 128 + the
// signal number).
std::string whyNotOpened(int startError, std::optional<int> exitCode);
// The sentence for a result without a cause of its own: kDocumentNotFound
// says the file does not exist, any other failure that no program to show
// it is installed.
std::string whyNotOpened(int result);

class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // Opens an existing document (an absolute local path).
  virtual DocumentOpening open(const std::string& path, const WhileWaiting& whileWaiting) = 0;
};

// The default opener. xdg-open ends with a failure status when no program
// can show the document (status 3 on a machine without a desktop or a viewer
// for the type), ends with 0 when it has handed the document to a desktop,
// and otherwise runs the viewer itself until the viewer is closed. Only its
// exit status tells: one still running when the wait ends is running a
// viewer or has yet to fail, and its status is the late verdict whenever it
// comes.
class XdgDocumentOpener final : public DocumentOpener {
 public:
  explicit XdgDocumentOpener(std::chrono::milliseconds verdictWait = std::chrono::seconds(4))
      : m_verdictWait(verdictWait) {}
  DocumentOpening open(const std::string& path, const WhileWaiting& whileWaiting) override;

 private:
  std::chrono::milliseconds m_verdictWait;
};

DocumentOpener& documentOpener();
// Installs an opener (not owned; null restores the default) and returns the
// previous one.
DocumentOpener* setDocumentOpener(DocumentOpener* opener);

// Opens a document named by a Windows or local path: the path is resolved,
// a missing file gives kDocumentNotFound without starting anything. The
// result is kOpenedDocument, or kNoAssociation when nothing could open it;
// an opener still running when the wait ends leaves its late verdict.
DocumentOpening openDocumentAwaitingVerdict(std::string_view path, const WhileWaiting& whileWaiting = {});
// As above, for a caller that does not ask for a late verdict.
int openDocument(std::string_view path, const WhileWaiting& whileWaiting = {});

// Test double: records the documents, installs itself and restores the
// previous opener when it goes away.
class RecordingDocumentOpener final : public DocumentOpener {
 public:
  RecordingDocumentOpener();
  ~RecordingDocumentOpener() override;
  RecordingDocumentOpener(const RecordingDocumentOpener&) = delete;
  RecordingDocumentOpener& operator=(const RecordingDocumentOpener&) = delete;

  DocumentOpening open(const std::string& path, const WhileWaiting& whileWaiting) override;
  const std::vector<std::string>& opened() const { return m_opened; }

 private:
  std::vector<std::string> m_opened;
  DocumentOpener* m_previous = nullptr;
};

}  // namespace kx::win
