/*
 * Helpers here derive a news file's backup name and format, and decide from KX_SOFT.INI who may
 * edit the news. NewsFlashWnd is a modal dialog that loads an RTF or plain-text file into a
 * read-only view, blinks one of two icon pairs and can offer action and more-info buttons that end
 * it with their own result codes. A click on the edit icon by a permitted login makes the text
 * editable; OK then offers to save, and save writes through a temporary file while keeping the
 * previous file as a backup. InfoFlashWnd is the same dialog with its icons and optional buttons
 * hidden.
 */
#include "common/news_flash.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "artwork.h"
#include "common/better_controls.h"
#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "dialog_units.h"
#include "kx/text.h"
#include "platform/win/paths.h"
#include "platform/win/system_info.h"
#include "rtf_text.h"
#include "ui_sound.h"

namespace kx {

namespace {

const char* const kCaption = " T e l v a r i s   N e w s   F l a s h   (for  KX  Users) !";
const char* const kEditTitle = "News Flash Edit";
constexpr int kBlinkInterval = 500;
constexpr unsigned kEditBeep = 1;

// Returns the index where the bare file name begins, just after the last '/', '\\' or ':', or 0
// when none occurs; "C:news" gives 2.
std::size_t nameStart(const std::string& file) {
  const auto cut = file.find_last_of("/\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

QLabel* iconLabel(QWidget* parent, const char* name, ui::Art art, const QRect& at) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(at);
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(ui::artwork(art, std::min(at.width(), at.height())));
  return label;
}

}  // namespace

// Only a dot inside the bare name counts as an extension: "news.rtf" gives "news.old", "news."
// gives "news.old", and "dir.v2/news" gives "dir.v2/news.old".
std::string newsBackupName(const std::string& file) {
  const std::size_t start = nameStart(file);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot < start) return file + ".old";
  return file.substr(0, dot + 1) + "old";
}

// The extension after the last dot is compared case-insensitively, so "NEWS.TXT" is plain text;
// any other extension, or none, is read as RTF.
bool isPlainTextNewsFile(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = kx::text::lower(file.substr(dot + 1));
  return ext == "bat" || ext == "ini" || ext == "log" || ext == "txt";
}

// Editors are listed under NewsFlash/Editors, separated by commas or blanks, and matched
// case-insensitively; "ann, Bob" admits "BOB". An empty or missing list lets everyone edit, and an
// empty login name matches no listed editor.
bool mayEditNews(const std::string& loginName) {
  IniFileSpec settings("KX_SOFT.INI");
  std::string editors = settings.GetString("NewsFlash", "Editors", "");
  std::replace(editors.begin(), editors.end(), ',', ' ');
  std::istringstream names(editors);
  std::string name;
  bool listed = false;
  while (names >> name) {
    listed = true;
    if (!loginName.empty() && kx::text::lower(name) == kx::text::lower(loginName)) return true;
  }
  return !listed;
}

NewsFlashWnd::NewsFlashWnd(QWidget* owner, const std::string& fileName)
    : NewsFlashWnd(owner, fileName, false, false) {}

// The widgets must exist before PostInit, which hides the icons, sets button icons and loads the
// file.
NewsFlashWnd::NewsFlashWnd(QWidget* owner, const std::string& fileName, bool lightBulb, bool extraDialog)
    : QDialog(owner), m_lightBulb(lightBulb), m_extraDialog(extraDialog) {
  build();
  PostInit(fileName);
}

NewsFlashWnd::~NewsFlashWnd() = default;

void NewsFlashWnd::build() {
  setObjectName("NewsFlashWnd");
  setWindowTitle(kCaption);
  setModal(true);
  // Every designed position and size is in dialog units scaled from the dialog's font.
  const ui::DialogUnits du(font());
  setFixedSize(du.size(466, 267));

  m_richEdit = new QTextEdit(this);
  m_richEdit->setObjectName("RichEditFrame");
  m_richEdit->setGeometry(du.rect({8, 44, 450, 199}));
  m_richEdit->setReadOnly(true);
  m_richEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_richEdit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  QPalette palette = m_richEdit->palette();
  palette.setColor(QPalette::Base, QColor(255, 255, 255));
  palette.setColor(QPalette::Text, QColor(0, 0, 160));
  m_richEdit->setPalette(palette);
  QFont textFont("Microsoft Sans Serif", 10);
  textFont.setStyleHint(QFont::SansSerif);
  m_richEdit->setFont(textFont);

  m_okButton = new QPushButton("Ok", this);
  m_okButton->setObjectName("OKButton");
  // The designed place, widened to hold the check mark with "Cancel", and
  // kept inside the window's bottom edge.
  QRect okPlace = du.rect({219, 246, 29, 21});
  // The button is at least as wide as "Cancel" plus 40 pixels, stays centred on the designed
  // centre and is 4 pixels lower, so relabelling it Cancel later never clips the text.
  const int okWidth = std::max(okPlace.width(), m_okButton->fontMetrics().horizontalAdvance("Cancel") + 40);
  okPlace = QRect(okPlace.center().x() - okWidth / 2, okPlace.top(), okWidth, okPlace.height() - 4);
  m_okButton->setGeometry(okPlace);
  m_okButton->setDefault(true);
  m_okButton->setToolTip("Close this information window and continue with Telvaris");
  connect(m_okButton, &QPushButton::clicked, this, [this] { OKButton(); });

  const QRect blinkPlace = du.rect({437, 16, 21, 20});
  // All four icons share one place; blinking works only by showing and hiding them.
  m_bulb1 = iconLabel(this, "LightBulbIcon1", ui::Art::BulbLit, blinkPlace);
  m_bulb2 = iconLabel(this, "LightBulbIcon2", ui::Art::BulbUnlit, blinkPlace);
  m_info1 = iconLabel(this, "InfoIcon1", ui::Art::InfoBubble, blinkPlace);
  m_info2 = iconLabel(this, "InfoIcon2", ui::Art::InfoBubblePale, blinkPlace);
  m_info1->hide();
  m_info2->hide();

  m_headline = new QLabel("Telvaris News Flash...", this);
  m_headline->setObjectName("HeadlineTxt");
  m_headline->setGeometry(du.rect({45, 19, 386, 17}));
  QFont headlineFont("Microsoft Sans Serif", 14);
  headlineFont.setStyleHint(QFont::SansSerif);
  headlineFont.setBold(true);
  headlineFont.setItalic(true);
  m_headline->setFont(headlineFont);

  m_satellite = iconLabel(this, "FixedIcon2", ui::Art::Satellite, du.rect({24, 0, 21, 19}));
  const QRect globePlace = du.rect({10, 19, 22, 19});
  m_editIcon = new BetterFixedIcon(
      this, *this, ui::artwork(ui::Art::GlobeBeams, std::min(globePlace.width(), globePlace.height())));
  m_editIcon->setObjectName("FixedIcon1");
  m_editIcon->setGeometry(globePlace);
  m_editIcon->setHyperLabel(HyperLabel{"FixedIcon1", "FixedIcon1", ""});

  m_actionButton = new QToolButton(this);
  m_actionButton->setObjectName("ActionBtn");
  m_actionButton->setText("Update now...");
  m_actionButton->setGeometry(du.rect({8, 246, 20, 13}));
  // The optional buttons close the dialog through EndDialog, so the blink timer is killed before
  // the result is returned.
  connect(m_actionButton, &QToolButton::clicked, this, [this] { EndDialog(kResultAction); });
  m_moreInfoButton = new QToolButton(this);
  m_moreInfoButton->setObjectName("MoreInfoBtn");
  m_moreInfoButton->setText("Show more info...");
  m_moreInfoButton->setGeometry(du.rect({34, 246, 20, 13}));
  connect(m_moreInfoButton, &QToolButton::clicked, this, [this] { EndDialog(kResultMoreInfo); });
}

void NewsFlashWnd::PostInit(const std::string& fileName) {
  m_edit = false;
  // All icons start hidden; the first timer tick shows the first icon of the chosen pair.
  for (QLabel* icon : {m_bulb1, m_bulb2, m_info1, m_info2}) icon->hide();
  m_okButton->setIcon(QIcon(ui::artwork(ui::Art::OkCheck, 16)));
  setWindowIcon(QIcon(ui::artwork(m_lightBulb ? ui::Art::BulbLit : ui::Art::InfoBubble, 32)));
  // The format is fixed before loading; an empty name leaves the text empty and the stored file
  // name unchanged, and then OK never offers to save.
  if (!fileName.empty()) {
    m_plainText = isPlainTextNewsFile(fileName);
    m_fileName = fileName;
    load();
  }
  // startTimer gives 0 when it fails, and every later check treats 0 as no timer.
  m_blinkTimer = startTimer(kBlinkInterval);
}

// The path is resolved before opening; plain text is read as UTF-8 and other files through
// readRtf. An unopenable or unreadable file beeps and replaces the text with a message naming the
// file.
void NewsFlashWnd::load() {
  QFile file(QString::fromStdString(win::resolvePath(m_fileName)));
  bool loaded = false;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray content = file.readAll();
    if (m_plainText) {
      m_richEdit->setPlainText(QString::fromUtf8(content));
      loaded = true;
    } else {
      loaded = ui::readRtf(content, *m_richEdit->document());
    }
  }
  if (!loaded) {
    ui::messageBeep(ui::kBeepDefault);
    m_richEdit->setPlainText(QString::fromStdString("Can't load RTF text from : " + m_fileName));
  }
}

// Any id other than 102, 103 or 107 maps to the second info icon.
QLabel& NewsFlashWnd::blinkIcon(int id) const {
  switch (id) {
    case 102:
      return *m_bulb1;
    case 103:
      return *m_bulb2;
    case 107:
      return *m_info1;
    default:
      return *m_info2;
  }
}

void NewsFlashWnd::timerEvent(QTimerEvent* event) {
  // The nonzero test keeps a cleared id from matching. The pair is chosen by m_lightBulb; a
  // visible first icon swaps to the second, otherwise the first is shown, so from all hidden the
  // ticks go first, second, first and so on.
  if (event->timerId() == m_blinkTimer && m_blinkTimer != 0) {
    QLabel* first = m_lightBulb ? m_bulb1 : m_info1;
    QLabel* second = m_lightBulb ? m_bulb2 : m_info2;
    if (!first->isHidden()) {
      first->hide();
      second->show();
    } else {
      second->hide();
      first->show();
    }
  }
  // Every timer event, this one included, is still passed to the base class.
  QDialog::timerEvent(event);
}

// An empty caption keeps the button's text, and a non-empty description replaces its hyper label.
// Showing the button makes it icon-only with its text as tooltip and relabels OK as "Cancel";
// bitmap 653 picks the download arrow, any other value the info sign.
void NewsFlashWnd::setOptionalButton(QToolButton& button, HyperLabel& label, const char* name, bool show,
                                     const std::string& caption, const std::string& description, int bitmap) {
  if (!caption.empty()) button.setText(QString::fromStdString(caption));
  if (!description.empty()) label = HyperLabel{name, caption, description};
  if (show) {
    button.setIcon(QIcon(ui::artwork(bitmap == 653 ? ui::Art::DownloadArrow : ui::Art::InfoSign, 16)));
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
    button.setToolTip(button.text());
    button.show();
    m_okButton->setText("Cancel");
  } else {
    button.hide();
  }
}

void NewsFlashWnd::SetActionBtn(bool show, const std::string& caption, const std::string& description) {
  setOptionalButton(*m_actionButton, m_actionLabel, "ActionBtn", show, caption, description, 653);
}

void NewsFlashWnd::SetInfoBtn(bool show, const std::string& caption, const std::string& description) {
  setOptionalButton(*m_moreInfoButton, m_moreInfoLabel, "MoreInfoBtn", show, caption, description, 654);
}

void NewsFlashWnd::ReplaceHeadline(const std::string& text) {
  m_headline->setText(QString::fromStdString(text));
}

// The words are joined with one blank, so an empty headline gains a leading blank.
void NewsFlashWnd::Append2Headline(const std::string& text) {
  m_headline->setText(m_headline->text() + " " + QString::fromStdString(text));
}

// Repeated calls do nothing, so the beep sounds only on the first unlock.
void NewsFlashWnd::SetupEdit() {
  if (m_edit) return;
  ui::messageBeep(kEditBeep);
  m_richEdit->setReadOnly(false);
  m_edit = true;
}

void NewsFlashWnd::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  // The base handler runs first; editing unlocks only for a press inside the edit icon's area by a
  // login that mayEditNews accepts.
  if (PointInControlArea(event->position().toPoint(), *m_editIcon) && mayEditNews(win::loginName()))
    SetupEdit();
}

// Killing the timer before done stops the icons from blinking after the dialog has ended.
void NewsFlashWnd::EndDialog(int result) {
  if (m_blinkTimer != 0) killTimer(m_blinkTimer);
  m_blinkTimer = 0;
  done(result);
}

void NewsFlashWnd::closeEvent(QCloseEvent* event) {
  if (m_blinkTimer != 0) killTimer(m_blinkTimer);
  m_blinkTimer = 0;
  QDialog::closeEvent(event);
}

void NewsFlashWnd::OKButton() {
  // Without a file there is nothing to save the text to.
  if (m_edit && !m_fileName.empty() &&
      yesNoBox(kEditTitle, "Do you wish to save changes?", this) == kAnswerYes) {
    // A failed save has already shown its error and keeps the dialog open with the edited text, so
    // the user can try again.
    if (!save()) return;
  }
  EndDialog(kResultOk);
}

// The text is saved in the format it was loaded in, plain UTF-8 or RTF, to the resolved path; its
// backup name is derived from that path.
bool NewsFlashWnd::save() {
  const QString target = QString::fromStdString(win::resolvePath(m_fileName));
  const QString backup = QString::fromStdString(newsBackupName(target.toStdString()));
  auto fail = [this](const std::string& why) {
    errorBox(kEditTitle, "The news text was not saved to " + m_fileName + ": " + why, this);
    return false;
  };
  const QByteArray content =
      m_plainText ? m_richEdit->toPlainText().toUtf8() : ui::writeRtf(*m_richEdit->document());

  // The new text goes to a file beside the target first; the old file is
  // moved to the backup only once the new one is complete.
  QTemporaryFile fresh(target + ".XXXXXX");
  // Auto-removal deletes the temporary file on every failing return below.
  fresh.setAutoRemove(true);
  // A short write counts as a failure, just as a failed open or flush does.
  if (!fresh.open() || fresh.write(content) != content.size() || !fresh.flush()) {
    return fail("the new text could not be written");
  }
  fresh.close();
  // QFile::rename does not overwrite, so an existing backup is removed before the current file is
  // moved onto its name.
  if (QFileInfo::exists(target)) {
    if (QFileInfo::exists(backup) && !QFile::remove(backup)) {
      return fail("the old backup " + backup.toStdString() + " could not be removed");
    }
    if (!QFile::rename(target, backup))
      return fail("the file could not be renamed to " + backup.toStdString());
  }
  // When the new file cannot take the target's name, the backup is moved back; that attempt's
  // result is not checked.
  if (!fresh.rename(target)) {
    QFile::rename(backup, target);
    return fail("the new text could not take the file's place");
  }
  // Once the file has been renamed, auto-removal is turned off so destroying the object leaves the
  // new file in place.
  fresh.setAutoRemove(false);
  // The backup's permissions are copied to the new file; when no backup exists, its permissions
  // come back empty and owner read/write with group and other read is used.
  QFile::setPermissions(target, QFile::permissions(backup) != QFileDevice::Permissions()
                                    ? QFile::permissions(backup)
                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  return true;
}

// Returns exec's result: kResultOk, kResultAction, kResultMoreInfo, or the rejection code when the
// window is closed.
int NewsFlashWnd::Show() { return exec(); }

// The base constructor has already built the dialog, loaded the file and started the blink timer
// before the icons and buttons are hidden.
InfoFlashWnd::InfoFlashWnd(QWidget* owner, const std::string& fileName, bool lightBulb, bool extraDialog)
    : NewsFlashWnd(owner, fileName, lightBulb, extraDialog) {
  for (int id : {102, 103, 107, 108}) blinkIcon(id).hide();
  actionButton().hide();
  moreInfoButton().hide();
}

}  // namespace kx
