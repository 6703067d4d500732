#pragma once
// The news and information windows: a text kept in a file, shown to the user
// with a blinking icon, an OK button and up to two optional buttons (an
// action, "update now", and "more information"). The dialog's result tells
// which button ended it: 1 OK (whatever its caption), 2 action, 3 more info.
//
// Whoever maintains the text can switch the window into an edit mode by a
// click on the globe icon, change the text and save it back, keeping the
// previous file as a backup. Whether the text can be saved is the file's
// permissions' business (a failed save keeps the text and says why). An
// installation may further restrict the edit mode to the accounts listed in
// the settings (KX_SOFT.INI, section "NewsFlash", key "Editors": login names
// separated by commas or blanks); when that key is set, the click does
// nothing for everyone else.

#include <QDialog>
#include <string>

#include "common/hyper_label.h"
#include "common/roles.h"

class QLabel;
class QTextEdit;
class QPushButton;
class QToolButton;

namespace kx {

class BetterFixedIcon;

// The backup of a news file: the same folder, the file's own extension
// replaced by "old" (appended when the name has none).
std::string newsBackupName(const std::string& file);

// Whether a file is read and written as plain text: its extension, compared
// lower-cased, is bat, ini, log or txt. Any other extension, or none, is rich text.
bool isPlainTextNewsFile(const std::string& file);

// Whether the account may switch a news window into the edit mode: anyone,
// unless the settings list the editors.
bool mayEditNews(const std::string& loginName);

class NewsFlashWnd : public QDialog, public Owner, public UpdateStatusRole {
 public:
  static constexpr int kResultOk = 1;
  static constexpr int kResultAction = 2;
  static constexpr int kResultMoreInfo = 3;

  NewsFlashWnd(QWidget* owner, const std::string& fileName = {});
  ~NewsFlashWnd() override;

  void SetActionBtn(bool show = true, const std::string& caption = "Close Telvaris and perform update now",
                    const std::string& description = {});
  void SetInfoBtn(bool show = true, const std::string& caption = "Show more info on this update",
                  const std::string& description = {});
  void ReplaceHeadline(const std::string& text);
  void Append2Headline(const std::string& text);
  // Switches the edit mode on (once): the text becomes editable.
  void SetupEdit();
  // Stops the blinking and ends the dialog with the result.
  void EndDialog(int result);
  // Offers to save an edited text, then ends the dialog with 1. A save that
  // fails is reported and keeps the window open with the edited text.
  void OKButton();
  // Shows the dialog modally; returns the button that ended it.
  int Show();

  // The window has no status line of its own.
  void UpdateStatus(const StatusItem&) override {}

  bool editMode() const { return m_edit; }
  bool plainText() const { return m_plainText; }
  bool lightBulb() const { return m_lightBulb; }
  int blinkTimerId() const { return m_blinkTimer; }
  QTextEdit& richEdit() const { return *m_richEdit; }
  QPushButton& okButton() const { return *m_okButton; }
  QToolButton& actionButton() const { return *m_actionButton; }
  QToolButton& moreInfoButton() const { return *m_moreInfoButton; }
  QLabel& headline() const { return *m_headline; }
  QLabel& blinkIcon(int id) const;  // 102, 103, 107 or 108
  BetterFixedIcon& editIcon() const { return *m_editIcon; }
  const HyperLabel& actionLabel() const { return m_actionLabel; }
  const HyperLabel& moreInfoLabel() const { return m_moreInfoLabel; }

 protected:
  // InfoFlashWnd: the flags are set before the window is built.
  NewsFlashWnd(QWidget* owner, const std::string& fileName, bool lightBulb, bool extraDialog);

  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void PostInit(const std::string& fileName);
  void load();
  bool save();
  void setOptionalButton(QToolButton& button, HyperLabel& label, const char* name, bool show,
                         const std::string& caption, const std::string& description, int bitmap);

  std::string m_fileName;
  bool m_edit = false;
  bool m_plainText = false;
  bool m_lightBulb = false;
  bool m_extraDialog = false;
  int m_blinkTimer = 0;
  QTextEdit* m_richEdit = nullptr;
  QPushButton* m_okButton = nullptr;
  QLabel* m_bulb1 = nullptr;
  QLabel* m_bulb2 = nullptr;
  QLabel* m_info1 = nullptr;
  QLabel* m_info2 = nullptr;
  QLabel* m_headline = nullptr;
  QLabel* m_satellite = nullptr;
  BetterFixedIcon* m_editIcon = nullptr;
  QToolButton* m_actionButton = nullptr;
  QToolButton* m_moreInfoButton = nullptr;
  HyperLabel m_actionLabel{"ActionBtn", "Update now...",
                           "Exit Telvaris and do the update procedure immediately"};
  HyperLabel m_moreInfoLabel{"MoreInfoBtn", "Show more info...",
                             "Show more information about the changes included in this update"};
};

class InfoFlashWnd final : public NewsFlashWnd {
 public:
  InfoFlashWnd(QWidget* owner, const std::string& fileName = {}, bool lightBulb = true,
               bool extraDialog = true);
};

}  // namespace kx
