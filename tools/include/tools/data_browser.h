#pragma once
// Data browsers: a table view of a data server's rows with a right-click
// context menu (details, copy cell, copy row, delete column), status-line
// help for the highlighted menu item and the focused column, and a double
// click that opens the owner's form view. SpaceDataLister is the plain-list
// variant with a hidden zero-width first column that takes the focus.
//
// The owner window must answer ViewForm, StatusMessage and DeleteColumn.

#include <QCursor>
#include <QMenu>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/hyper_label.h"
#include "tools/array_server.h"
#include "tools/data_server.h"

namespace kx {

// The host's string module: the text of a string number, or nothing.
using StringModule = std::function<std::optional<std::string>(int)>;

// What a browser asks of its owner window.
class BrowserOwnerRole {
 public:
  virtual ~BrowserOwnerRole() = default;
  virtual void ViewForm() = 0;
  virtual void StatusMessage(const HyperLabel& label, int type) = 0;
  virtual void DeleteColumn() = 0;
};

// The field delimiter of row copies ([Defaults] DelimChar of the host
// settings file) and the line end of exports ([Defaults] LineFeedChar).
std::string GetDelimeterCharacter();
std::string GetEndLine();

class SpaceDataBrowser;

// A browser column: a field of the server shown under a caption.
class DataColumn : public BrowserColumn {
 public:
  explicit DataColumn(HyperLabel label, int width = 12);
  ~DataColumn() override = default;

  const HyperLabel& hyperLabel() const { return m_label; }
  int Width() const { return m_width; }
  Qt::Alignment Alignment() const { return m_alignment; }
  void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

  std::string NameSym() const override { return symbolOf(m_label.name); }
  int VisualPos() const override;
  std::string TextValue() const override;
  FieldValue Value() const override;
  std::string Description() const override { return m_label.description; }
  // The text of the current cell.
  std::string AsString() const { return TextValue(); }

 private:
  friend class SpaceDataBrowser;
  HyperLabel m_label;
  int m_width;
  Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
  const SpaceDataBrowser* m_browser = nullptr;
};

// A column whose text is centred.
class CenterDataColumn final : public DataColumn {
 public:
  explicit CenterDataColumn(HyperLabel label, int width = 12);
};

// The 32 by 32 magnifying-glass pointer, hot spot at the top left.
QCursor CURSOR_MGLASS2();

class BrowserContextMenu final : public QMenu {
 public:
  static constexpr int kViewForm = 24909;
  static constexpr int kCellCopy = 24911;
  static constexpr int kRowCopy = 24912;
  static constexpr int kDeleteColumn = 24914;

  BrowserContextMenu(QWidget* parent, const StringModule& strings);

  BrowserContextMenu& SetShowDetails(bool show = true);
  BrowserContextMenu& SetDeleteColumn(bool enable = false);
  QAction* item(int command) const;
  // The hyper label registered for a command.
  HyperLabel hyperLabel(int command) const;

 private:
  std::vector<std::pair<int, QAction*>> m_items;
};

class SpaceDataBrowser : public QTableView, public DataBrowser, public DataServerClient {
 public:
  SpaceDataBrowser(QWidget* ownerWindow, BrowserOwnerRole& owner, StringModule strings = {},
                   bool showDetails = true, bool deleteColumn = true);
  ~SpaceDataBrowser() override;

  // Columns in the browser's own order; the browser owns them.
  void AddColumn(std::unique_ptr<DataColumn> column);
  // Attaches a server: the browser registers as its client and shows its rows.
  void Use(ArrayServer* server);
  ArrayServer* server() const { return m_server; }

  // DataBrowser.
  int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
  BrowserColumn* GetColumn(int position) const override;
  BrowserColumn* GetColumn(std::string_view name) const override;
  DataColumn* CurrentColumn() const;
  void SetColumnFocus(const DataColumn* column);

  // Context-menu commands and events.
  void CellCopy();
  void RowCopy(bool skipFirst = false);
  virtual void CellDoubleClick();
  void ColumnFocusChange(DataColumn* column, bool hasFocus);
  void ResetPointer();
  void Notify(int code, const FieldValue& description) override;

  BrowserContextMenu& ContextMenu() const { return *m_menu; }
  BrowserOwnerRole& ownerRole() const { return m_owner; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void runCommand(int command);

  QWidget* m_ownerWindow;
  BrowserOwnerRole& m_owner;
  BrowserContextMenu* m_menu;
  QCursor m_cellPointer;

 private:
  friend class DataColumn;
  class Model;
  int currentRecord() const;
  // Widens a date column to the text of a date in the cells' font.
  void fitDateColumn(int column);
  Model* m_model;
  ArrayServer* m_server = nullptr;
  std::vector<std::unique_ptr<DataColumn>> m_columns;
  QAction* m_hovered = nullptr;
};

class SpaceDataLister final : public SpaceDataBrowser {
 public:
  SpaceDataLister(QWidget* ownerWindow, BrowserOwnerRole& owner, bool verticalScroll = false,
                  bool horizontalScroll = false);

  void CellDoubleClick() override {}
  DataColumn* ODBDUMMY = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace kx
