#pragma once
// The pick list of database values: a small dialog that offers values found
// by its caller and appends the one the user picks to a single-line edit of
// the caller's window, as a comma-separated list. While it serves a caller's
// "..." button, that button is blanked and disabled.
//
// The owner's roles (GetAppLanguage, ClearPopUp) are found on the owner
// widget, and GetAppLanguage also on the owner's parent widget.

#include <QDialog>
#include <QPoint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kx {

// One value of the list: the text shown and the value taken with the
// use-value option (the text itself when none is given).
struct PopUpValue {
  std::string display;
  std::string value;
  PopUpValue(std::string text) : display(text), value(std::move(text)) {}  // NOLINT: a text is a value
  PopUpValue(const char* text) : PopUpValue(std::string(text)) {}          // NOLINT
  PopUpValue(std::string displayText, std::string valueText)
      : display(std::move(displayText)), value(std::move(valueText)) {}
};

// Waits count times 100 ms without handling any event.
void DelayWithYieldx100(int count);

// The positions at which the pointer glide shows the pointer on its way from
// one point to another: one pixel per axis each step, shown every second
// step; the last entry is the target.
std::vector<QPoint> pointerGlidePath(QPoint from, QPoint to);
// Glides the mouse pointer to the centre of a control and focuses it.
void MoveCursorToObject(QWidget* control);

class _PopUpList : public QDialog {
 public:
  _PopUpList(QWidget* owner, bool modal);

 protected:
  QLabel* m_VALUESTEXT = nullptr;
  QLineEdit* m_listText = nullptr;  // the edit part of the list
  QListWidget* m_THELISTBOX = nullptr;
  QPushButton* m_SELECTBUTTON = nullptr;
  QPushButton* m_CLOSEBUTTON = nullptr;
};

class PopUpList final : public _PopUpList {
 public:
  PopUpList(QWidget* owner, const std::vector<PopUpValue>& values, const std::string& title,
            QPushButton* opener, QLineEdit* target, bool codeOnly = false, bool useValue = false,
            bool modal = false, bool movePointer = false);

  // Shows the list; a modal list returns when it closes.
  void Show();
  void ReSet(const std::vector<PopUpValue>& values, const std::string& title, QPushButton* opener,
             QLineEdit* target, bool codeOnly = false, bool useValue = false);
  void ReSet(const std::vector<PopUpValue>& values, const std::string& title, QPushButton* opener,
             QLineEdit* target, bool codeOnly, bool useValue, bool movePointer);
  void SelectButton();
  void CloseButton();

  // What the user sees and does: the list's current text and its item.
  QListWidget* list() const { return m_THELISTBOX; }
  QLineEdit* listText() const { return m_listText; }
  QLabel* descriptionLine() const { return m_VALUESTEXT; }
  // Makes an item (by its text) the list's selection, as a click would.
  bool choose(const std::string& display);
  std::string languageCode() const { return m_language; }

 protected:
  void reject() override { CloseButton(); }

 private:
  void fill(const std::vector<PopUpValue>& values);
  void setTitle(const std::string& title, bool keepDescription);
  void takeOpener(QPushButton* opener);
  void releaseOpener();

  QWidget* m_owner;
  QPushButton* m_opener = nullptr;
  QLineEdit* m_target = nullptr;
  bool m_codeOnly = false;
  bool m_useValue = false;
  bool m_modal = false;
  bool m_movePointer = false;
  std::string m_language = "e";
};

}  // namespace kx
