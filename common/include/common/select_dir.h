#pragma once
// The directory selection dialog: the drives (the folders that stand for the
// drive letters, and the file system from "/") as a tree whose folders are
// read when they are first opened, an edit field holding the chosen folder's
// path that the tree follows while the user types, and OK and Cancel. A folder
// dropped on the dialog is taken as the choice. The host reads DirName or
// DirNameNoSlash after the dialog has ended; the dialog's result is 1 for OK
// and 0 for Cancel.

#include <QDialog>
#include <QHash>
#include <QSize>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kx {

// Where the resize rule puts the controls for a client size, in pixels; none
// when the size is below the opening size in either direction.
struct SelectDirPlacement {
  QRect edit;
  QRect tree;
  QRect ok;
  QRect cancel;
  QRect icon;
};
std::optional<SelectDirPlacement> selectDirPlacement(QSize initial, QSize now, const QRect& edit,
                                                     const QSize& okSize, const QSize& cancelSize,
                                                     const QSize& iconSize);

// A chosen path without its trailing separator; a root ("C:\", "/") unchanged.
std::string withoutTrailingSeparator(const std::string& path);

class SelectDir final : public QDialog {
 public:
  // Node data kept on each tree item.
  enum Role { KeyRole = Qt::UserRole + 1, ReadRole, PathRole, PlaceholderRole };

  explicit SelectDir(QWidget* owner, const std::string& initialFolder = "C:\\");

  void Turbo(bool on) { m_turbo = on; }
  std::string DirName() const;
  std::string DirNameNoSlash() const;

  // Reads one level below a node (done at most once per node).
  void Calcule(QTreeWidgetItem* node);

  QLineEdit& edit() const { return *m_edit; }
  QTreeWidget& tree() const { return *m_tree; }
  QPushButton& okButton() const { return *m_ok; }
  QPushButton& cancelButton() const { return *m_cancel; }
  // The folder or drive node of a key (matched without regard to case).
  QTreeWidgetItem* node(const QString& key) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void addDrive(const QString& root, const QString& path);
  QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, const QString& key,
                           const QString& path, int image, int selectedImage);
  void addPlaceholder(QTreeWidgetItem* node);
  void selectionChanged(QTreeWidgetItem* current);
  void editChanged(const QString& text);

  QLabel* m_icon = nullptr;
  QLineEdit* m_edit = nullptr;
  QTreeWidget* m_tree = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_updateFromTree = false;
  bool m_turbo = false;
  QSize m_initialSize;
  SelectDirPlacement m_designed;             // the places at the first size
  QHash<QString, QTreeWidgetItem*> m_nodes;  // lower-cased key -> folder or drive node
};

}  // namespace kx
