/*
 * A modal folder chooser in which a line edit holding a path and a tree of drives and folders
 * follow each other. The tree fills lazily: a drive or a folder with content gets a placeholder
 * child so it shows an expand arrow, and Calcule swaps that placeholder for the real listing the
 * first time the node is expanded or reached from the edit. Nodes are found through m_nodes by
 * key, a path ending in a separator, stored in lowercase. Typing reads and expands each level of
 * the typed path. Choosing a node writes its key back, and m_updateFromTree stops that echo.
 * resizeEvent places the controls through selectDirPlacement.
 */
#include "common/select_dir.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "artwork.h"
#include "common/directory2.h"
#include "dialog_units.h"
#include "platform/win/paths.h"

namespace kx {

namespace {

// Images of the tree, numbered as the nodes name them.
enum Image { kFloppy = 1, kFixed = 2, kNetwork = 3, kCdRom = 4, kClosedDir = 5, kOpenDir = 6, kFile = 7 };
// Minus one this gives kFixed, the image every drive node gets, "/" included.
constexpr int kDriveFixed = 3;

QIcon imageIcon(const QStyle& style, int image) {
  switch (image) {
    case kFloppy:
      return style.standardIcon(QStyle::SP_DriveFDIcon);
    case kFixed:
      return style.standardIcon(QStyle::SP_DriveHDIcon);
    case kNetwork:
      return style.standardIcon(QStyle::SP_DriveNetIcon);
    case kCdRom:
      return style.standardIcon(QStyle::SP_DriveCDIcon);
    case kClosedDir:
      return style.standardIcon(QStyle::SP_DirClosedIcon);
    case kOpenDir:
      return style.standardIcon(QStyle::SP_DirOpenIcon);
    default:
      return style.standardIcon(QStyle::SP_FileIcon);
  }
}

// A path such as "C:..." is a drive path and its keys use backslashes. Any other path uses forward
// slashes.
bool isDrivePath(const QString& path) { return path.size() >= 2 && path[0].isLetter() && path[1] == ':'; }

QChar separatorOf(const QString& path) { return isDrivePath(path) ? QChar('\\') : QChar('/'); }

// Keys compare case-insensitively, so "c:\DATA\" and "C:\Data\" find the same node.
QString lowerKey(const QString& key) { return key.toLower(); }

}  // namespace

// Drops one trailing separator, except from empty, "/" and three-character drive paths such as
// "C:\", which stay whole. For example, "C:\Data\" gives "C:\Data".
std::string withoutTrailingSeparator(const std::string& path) {
  const bool driveRoot = path.size() == 3 && path[1] == ':';
  if (path.size() <= 1 || driveRoot) return path;
  if (path.back() == '\\' || path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

// Returns nothing when the dialog is smaller than its first size in either direction. Otherwise
// widths follow the new width, and the tree takes the height the edit and buttons leave. For a 400
// by 300 dialog the tree sits at (9, 61), 376 wide and 209 high, ending 30 above the bottom, and
// the buttons end 5 above it.
std::optional<SelectDirPlacement> selectDirPlacement(QSize initial, QSize now, const QRect& edit,
                                                     const QSize& okSize, const QSize& cancelSize,
                                                     const QSize& iconSize) {
  if (now.width() < initial.width() || now.height() < initial.height()) return std::nullopt;
  const int w = now.width();
  const int h = now.height();
  SelectDirPlacement p;
  p.edit = QRect(edit.topLeft(), QSize(w - 24, edit.height()));
  // Positions are measured from the bottom-left corner: a control's bottom edge
  // stands that far above the dialog's bottom.
  p.tree = QRect(9, h - 30 - (h - 91), w - 24, h - 91);
  p.ok = QRect(QPoint(9, h - 5 - okSize.height()), okSize);
  p.cancel = QRect(QPoint(w - 12 - cancelSize.width(), h - 5 - cancelSize.height()), cancelSize);
  // The logo's left edge is one icon width left of the centre: 168 for a width of 400 and a
  // 32-pixel icon.
  p.icon = QRect(QPoint(w / 2 - iconSize.width(), h - iconSize.height()), iconSize);
  return p;
}

SelectDir::SelectDir(QWidget* owner, const std::string& initialFolder) : QDialog(owner) {
  setObjectName("SelectDir");
  setWindowTitle("Directory Selection");
  setModal(true);
  const ui::DialogUnits du(font());
  resize(du.size(151, 160));

  m_icon = new QLabel(this);
  m_icon->setObjectName("QELICON");
  m_icon->setGeometry(du.rect({64, 141, 21, 18}));
  m_icon->setPixmap(ui::artwork(ui::Art::Logo, std::min(m_icon->width(), m_icon->height())));
  m_icon->setAlignment(Qt::AlignCenter);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName("SLEDir");
  m_edit->setGeometry(du.rect({6, 5, 138, 12}));
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName("TVDir");
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(true);
  // Folder names are shown whole; a long one scrolls sideways.
  m_tree->header()->setStretchLastSection(false);
  m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_tree->setGeometry(du.rect({6, 23, 138, 117}));
  m_ok = new QPushButton("OK", this);
  m_ok->setObjectName("PBOk");
  m_ok->setGeometry(du.rect({6, 144, 53, 12}));
  m_ok->setDefault(true);
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setObjectName("PBCancel");
  m_cancel->setGeometry(du.rect({91, 144, 53, 12}));

  // done(1) and done(0) are the results a caller gets for OK and Cancel.
  connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
  // A node is listed the first time it is expanded, and ReadRole keeps a later expansion from
  // reading it again.
  connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, ReadRole).toBool()) Calcule(item);
  });
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { selectionChanged(current); });
  connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) { editChanged(text); });

  // Opening.
  QString initial = QString::fromStdString(initialFolder.empty() ? std::string("C:\\") : initialFolder);
  if (!initial.endsWith(separatorOf(initial))) initial += separatorOf(initial);
  // The size and places set above are what resizeEvent compares against and returns to.
  m_initialSize = size();
  m_designed = SelectDirPlacement{m_edit->geometry(), m_tree->geometry(), m_ok->geometry(),
                                  m_cancel->geometry(), m_icon->geometry()};
  m_updateFromTree = false;
  setAcceptDrops(true);
  m_tree->clear();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // A letter whose folder does not exist has no root directory: left out.
    const QString folder = QString::fromStdString(win::driveRoot(letter));
    // The node's key ends in a backslash. Its path, which is used for listing, is the folder
    // followed by '/'.
    if (QDir(folder).exists()) addDrive(QString("%1:\\").arg(letter), folder + "/");
  }
  addDrive("/", "/");
  // Set last, once every root exists, so editChanged can walk down to the initial folder and
  // select it.
  m_edit->setText(initial);
}

void SelectDir::addDrive(const QString& root, const QString& path) {
  auto* drive = addNode(nullptr, root, root, path, kDriveFixed - 1, kDriveFixed - 1);
  addPlaceholder(drive);
}

QTreeWidgetItem* SelectDir::addNode(QTreeWidgetItem* parent, const QString& text, const QString& key,
                                    const QString& path, int image, int selectedImage) {
  // Top-level items hang on the tree itself.
  auto* item = parent == nullptr ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(parent);
  item->setText(0, text);
  item->setData(0, KeyRole, key);
  item->setData(0, ReadRole, false);
  item->setData(0, PathRole, path);
  item->setIcon(0, imageIcon(*style(), image));
  Q_UNUSED(selectedImage);
  // Only the first item with a given key is registered. Files carry their folder's key, so the map
  // keeps pointing at the folder.
  if (!m_nodes.contains(lowerKey(key))) m_nodes.insert(lowerKey(key), item);
  return item;
}

void SelectDir::addPlaceholder(QTreeWidgetItem* node) {
  auto* placeholder = new QTreeWidgetItem(node);
  // The placeholder gives the node an expand arrow. It is not put in m_nodes, and its key, the
  // parent's with DUMMY appended, matches no path.
  placeholder->setText(0, node->parent() == nullptr ? "DUMMY" : node->text(0));
  placeholder->setData(0, KeyRole, node->data(0, KeyRole).toString() + "DUMMY");
  placeholder->setData(0, PlaceholderRole, true);
}

QTreeWidgetItem* SelectDir::node(const QString& key) const { return m_nodes.value(lowerKey(key), nullptr); }

void SelectDir::Calcule(QTreeWidgetItem* node) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Marked read before listing, so the expansion that follows finds the node already read.
  node->setData(0, ReadRole, true);
  const QString key = node->data(0, KeyRole).toString();
  const QString path = node->data(0, PathRole).toString();
  const QChar sep = separatorOf(key);
  const auto listing = Directory2((path + "*.*").toStdString(), kAttrDirectory);
  // Placeholders are removed from the end backwards, so each removal leaves the indices still to
  // visit unchanged.
  for (int i = node->childCount() - 1; i >= 0; --i) {
    if (node->child(i)->data(0, PlaceholderRole).toBool()) delete node->takeChild(i);
  }
  // Every listing is gone through, a root's too (it has no "." and "..").
  struct Child {
    QString text;
    QString name;
    bool folder;
  };
  std::vector<Child> children;
  for (const auto& e : listing) {
    if (e.name == "." || e.name == "..") continue;
    const QString name = QString::fromStdString(e.name);
    const bool folder = e.attributes.find('D') != std::string::npos;
    // A folder's displayed text starts with a space, which sorts before letters and digits, so
    // folders come first. The bare name is kept for keys and paths.
    children.push_back({folder ? " " + name : name, name, folder});
  }
  // stable_sort keeps the listing's order for names that differ only in case.
  std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
    return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
  });
  for (const auto& c : children) {
    if (!c.folder) {
      // A file node gets its folder's key and path, so choosing a file puts its folder in the
      // edit.
      addNode(node, c.text, key, path, kFile, kFile + 1);
      continue;
    }
    // A subfolder's key is the parent key plus name plus separator: "C:\Data\" with "Logs" gives
    // "C:\Data\Logs\". Its path uses '/'.
    auto* folder = addNode(node, c.text, key + c.name + sep, path + c.name + "/", kClosedDir, kOpenDir);
    // With m_turbo set, every folder gets an expand arrow without being opened. Otherwise only a
    // folder with at least one entry, hidden and system entries counted, gets one.
    const bool hasContent =
        m_turbo || !QDir(path + c.name)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty();
    if (hasContent) addPlaceholder(folder);
  }
  QApplication::restoreOverrideCursor();
}

void SelectDir::selectionChanged(QTreeWidgetItem* current) {
  if (current == nullptr) return;
  // The flag makes editChanged ignore the text set here, so selecting a node does not drive the
  // tree again.
  m_updateFromTree = true;
  m_edit->setText(current->data(0, KeyRole).toString());
  m_updateFromTree = false;
}

void SelectDir::editChanged(const QString& text) {
  if (m_updateFromTree) return;
  // Each prefix ending at a separator is one level. "C:\Data\Logs\" visits "C:\", "C:\Data\" and
  // "C:\Data\Logs\", reading each in turn, so the next level's node exists before it is looked up.
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' && text[i] != '/') continue;
    if (auto* level = node(text.left(i + 1))) {
      // Read the node before expanding it, so that a programmatic expansion
      // never depends on the tree reporting it.
      if (!level->data(0, ReadRole).toBool()) Calcule(level);
      m_tree->expandItem(level);
    }
  }
  // When the whole text names a node, that node is selected. This writes the node's key back into
  // the edit, so the cursor is then put at the end.
  if (auto* chosen = node(text)) {
    m_tree->setCurrentItem(chosen);
    m_edit->setCursorPosition(m_edit->text().size());
  }
}

std::string SelectDir::DirName() const { return m_edit->text().toStdString(); }

// The edit's text without its trailing separator; roots stay whole.
std::string SelectDir::DirNameNoSlash() const { return withoutTrailingSeparator(DirName()); }

void SelectDir::resizeEvent(QResizeEvent* event) {
  // At its first size the dialog keeps its designed places, where the logo
  // stands clear of the buttons.
  const auto p = size() == m_initialSize ? std::optional<SelectDirPlacement>(m_designed)
                                         : selectDirPlacement(m_initialSize, size(), m_edit->geometry(),
                                                              m_ok->size(), m_cancel->size(), m_icon->size());
  // A size smaller than the first leaves every control where it was.
  if (!p) return;
  QDialog::resizeEvent(event);
  m_edit->setGeometry(p->edit);
  m_tree->setGeometry(p->tree);
  m_ok->setGeometry(p->ok);
  m_cancel->setGeometry(p->cancel);
  m_icon->setGeometry(p->icon);
}

void SelectDir::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted; the drop itself checks for a local file.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void SelectDir::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  // Only the first URL is used. The trailing "/" makes it a folder path, and setting the text
  // moves the tree through editChanged.
  m_edit->setText(QDir::cleanPath(urls.first().toLocalFile()) + "/");
  event->acceptProposedAction();
}

}  // namespace kx
