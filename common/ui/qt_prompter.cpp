#include "common/qt_prompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/option_box.h"
#include "common/roles.h"

namespace kx {

namespace {

QWidget* parentOf(const BoxRequest& request) {
  if (auto* widget = dynamic_cast<QWidget*>(request.roleOwner)) return widget;
  return QApplication::activeWindow();
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// A text a message box cannot show whole: many lines, or a line or a word
// (a statement, a path) longer than a box is wide.
bool isLongText(const QString& text) {
  constexpr int kMostLines = 20;
  constexpr int kLongestLine = 400;
  constexpr int kLongestWord = 60;
  const QStringList lines = text.split('\n');
  if (lines.size() > kMostLines) return true;
  for (const QString& line : lines) {
    if (line.size() > kLongestLine) return true;
    for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
      if (word.size() > kLongestWord) return true;
  }
  return false;
}

constexpr char16_t kWordJoiner = 0x2060;

// A quoted literal of a statement ('...', its quote after no letter or digit,
// closed on the same line) a line does not break inside, so a literal is never
// shown cut in two where it fits on a line: its blanks become blanks a line
// does not break at, and a word joiner follows each of its other characters
// (a path breaks after a slash or a hyphen otherwise). An apostrophe in a
// word ("can't") opens nothing.
QString literalsKeptWhole(const QString& text) {
  QString kept;
  kept.reserve(text.size() * 2);
  for (qsizetype i = 0; i < text.size();) {
    const bool opens = text[i] == '\'' && (i == 0 || !text[i - 1].isLetterOrNumber());
    const qsizetype close = opens ? text.indexOf('\'', i + 1) : -1;
    const qsizetype lineEnd = text.indexOf('\n', i);
    if (close < 0 || (lineEnd >= 0 && lineEnd < close)) {
      kept += text[i++];
      continue;
    }
    for (; i < close; ++i) {
      kept += text[i] == ' ' ? QChar(QChar::Nbsp) : text[i];
      kept += QChar(kWordJoiner);
    }
    kept += text[i++];  // the closing quote
  }
  return kept;
}

// The text as given again, for the clipboard.
QString asGiven(QString shown) { return shown.remove(QChar(kWordJoiner)).replace(QChar::Nbsp, ' '); }

// The long text's field: what it copies is the text as given.
class StatementField final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    data->setText(asGiven(textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n')));
    return data;
  }
};

// The message box of a long text: the text wraps (anywhere when a word is
// longer than the line, never inside a literal that fits on one) and scrolls
// in a field of a readable size; it can be selected and copied whole.
int longTextBox(const BoxRequest& request, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton) {
  QDialog box(parentOf(request));
  box.setObjectName("LongTextBox");
  box.setWindowTitle(q(request.title));
  auto* layout = new QGridLayout(&box);
  auto* picture = new QLabel(&box);
  picture->setObjectName("icon");
  const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  const QStyle::StandardPixmap kind = icon == QMessageBox::Critical   ? QStyle::SP_MessageBoxCritical
                                      : icon == QMessageBox::Warning  ? QStyle::SP_MessageBoxWarning
                                      : icon == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
                                                                      : QStyle::SP_MessageBoxInformation;
  if (icon != QMessageBox::NoIcon)
    picture->setPixmap(box.style()->standardIcon(kind, nullptr, &box).pixmap(side, side));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  auto* text = new StatementField(literalsKeptWhole(q(request.text)), &box);
  text->setObjectName("text");
  text->setReadOnly(true);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setFrameShape(QFrame::NoFrame);
  text->viewport()->setAutoFillBackground(false);
  const QFontMetrics fm(text->font());
  const QRect screen = box.screen() ? box.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  text->setMinimumSize(std::min(fm.averageCharWidth() * 72, screen.width() * 2 / 3),
                       std::min(fm.lineSpacing() * 16, screen.height() / 2));
  auto* row = new QDialogButtonBox(QDialogButtonBox::StandardButtons(static_cast<int>(buttons)), &box);
  int answer = QMessageBox::NoButton;
  QObject::connect(row, &QDialogButtonBox::clicked, &box, [&](QAbstractButton* pressed) {
    answer = row->standardButton(pressed);
    box.accept();
  });
  if (auto* preferred = row->button(QDialogButtonBox::StandardButton(static_cast<int>(defaultButton)))) {
    preferred->setDefault(true);
    preferred->setFocus();
  }
  layout->addWidget(picture, 0, 0);
  layout->addWidget(text, 0, 1);
  layout->addWidget(row, 1, 0, 1, 2);
  box.exec();
  // Escape or the close box: the answer a box without a choice gives.
  if (answer == QMessageBox::NoButton)
    answer = (buttons & QMessageBox::Cancel) ? QMessageBox::Cancel
             : (buttons & QMessageBox::No)   ? QMessageBox::No
                                             : QMessageBox::Ok;
  return answer;
}

// The width a window needs for its whole title on a title bar: the title in
// the bar's bold font beside the window's icon and its three buttons, each
// about a square of the bar's height, and the bar's ends.
int titleBarWidth(const QString& title) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const QFontMetrics fm(font);
  const int square = fm.height() + 10;
  return fm.horizontalAdvance(title) + 4 * square + 24;
}

int messageBox(const BoxRequest& request, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
               QMessageBox::StandardButton defaultButton) {
  const QString shown = literalsKeptWhole(q(request.text));
  if (isLongText(QString(shown).remove(QChar(kWordJoiner))))
    return longTextBox(request, icon, buttons, defaultButton);
  QMessageBox box(icon, q(request.title), shown, buttons, parentOf(request));
  box.setDefaultButton(defaultButton);
  // A short text makes a narrow box, whose title bar would cut the title:
  // a row of the title's width under the buttons keeps the box wide enough
  // (the box sizes itself to its layout's width when shown).
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QRect screen = box.screen() ? box.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = std::min(titleBarWidth(box.windowTitle()), screen.width() * 2 / 3);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  return box.exec();
}

std::optional<OptionChoice> choice(const BoxRequest& request, std::size_t i) {
  if (i >= request.options.size()) return std::nullopt;
  OptionChoice c{request.options[i], std::nullopt};
  if (i < request.optionStatus.size() && !request.optionStatus[i].empty())
    c.statusText = request.optionStatus[i];
  return c;
}

// The folder a file box opens in. A path that is not there opens its nearest
// folder that is, so the box never takes a missing folder's name for the
// name of a file; a file name in a folder that is there is kept as the name
// offered.
QString startIn(const std::string& start) {
  if (start.empty()) return {};
  std::error_code ec;
  std::filesystem::path path(start);
  if (std::filesystem::exists(path, ec)) return q(start);
  if (path.has_extension() && std::filesystem::is_directory(path.parent_path(), ec)) return q(start);
  while (path.has_relative_path() && !std::filesystem::is_directory(path, ec)) path = path.parent_path();
  return QString::fromStdString(path.string());
}

// Widens the size, type and date columns of a file box to what they show once
// a folder has been read; the name column takes the room left in the view, and
// the box grows when that is less than a name needs, so no value is cut or
// pushed behind the view's edge.
void fitFileColumns(QFileDialog& dialog) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  auto* view = dialog.findChild<QTreeView*>();
  if (!model || !view) return;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, view] {
    auto* header = view->header();
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
      view->resizeColumnToContents(column);
      header->resizeSection(column, std::max(header->sectionSize(column), header->sectionSizeHint(column)));
      others += header->sectionSize(column);
    }
    const int nameRoom = QFontMetrics(view->font()).averageCharWidth() * 28;
    int nameWidth = view->viewport()->width() - others;
    if (nameWidth < nameRoom) {
      const QRect screen = dialog.screen() ? dialog.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
      const int wider = std::min(dialog.width() + nameRoom - nameWidth, screen.width());
      nameWidth += wider - dialog.width();
      dialog.resize(wider, dialog.height());
    }
    header->resizeSection(0, std::max(nameWidth, header->minimumSectionSize()));
  });
}

QString chooseFile(const BoxRequest& request) {
  QStringList filters;
  for (const auto& f : request.options) filters << q(f);
  const bool open = request.kind == BoxKind::OpenFile;
  QFileDialog dialog(parentOf(request), q(request.title), startIn(request.startFolder));
  dialog.setObjectName("FileBox");
  dialog.setNameFilters(filters);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // A caller that asks its own question about a file that exists turns the
  // dialog's off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !open && !request.confirmOverwrite);
  fitFileColumns(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace

BoxAnswer QtPrompter::ask(const BoxRequest& request) {
  switch (request.kind) {
    case BoxKind::Info:
      messageBox(request, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
      return {kAnswerOk, {}};
    case BoxKind::Warning:
      messageBox(request, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
      return {kAnswerOk, {}};
    case BoxKind::Error:
      messageBox(request, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
      return {kAnswerOk, {}};
    case BoxKind::YesNo: {
      const auto def = request.defaultAnswer == kAnswerNo ? QMessageBox::No : QMessageBox::Yes;
      const int r = messageBox(request, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, def);
      return {r == QMessageBox::Yes ? kAnswerYes : kAnswerNo, {}};
    }
    case BoxKind::OkCancel: {
      const auto def = request.defaultAnswer == kAnswerCancel ? QMessageBox::Cancel : QMessageBox::Ok;
      const int r = messageBox(request, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, def);
      return {r == QMessageBox::Ok ? kAnswerOk : kAnswerCancel, {}};
    }
    case BoxKind::Option: {
      if (request.options.empty()) throw std::invalid_argument("an option box needs a first option");
      OptionBox box(request.roleOwner, parentOf(request), request.title, request.text, *choice(request, 0),
                    choice(request, 1), choice(request, 2), request.extraHeight, request.cancelButton);
      return {box.Show().Result(), {}};
    }
    case BoxKind::OpenFile:
    case BoxKind::SaveFile: {
      const QString path = chooseFile(request);
      if (path.isEmpty()) return {kAnswerCancel, {}};
      return {kAnswerOk, path.toStdString()};
    }
  }
  throw std::logic_error("unknown box kind");
}

}  // namespace kx
