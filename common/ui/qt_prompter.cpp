#include "common/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "common/option_box.h"
#include "common/roles.h"

namespace kx {

namespace {

QWidget* parentOf(const BoxRequest& request) {
  if (auto* widget = dynamic_cast<QWidget*>(request.roleOwner)) return widget;
  return QApplication::activeWindow();
}

QString q(const std::string& s) { return QString::fromStdString(s); }

int messageBox(const BoxRequest& request, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
               QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, q(request.title), q(request.text), buttons, parentOf(request));
  box.setDefaultButton(defaultButton);
  return box.exec();
}

std::optional<OptionChoice> choice(const BoxRequest& request, std::size_t i) {
  if (i >= request.options.size()) return std::nullopt;
  OptionChoice c{request.options[i], std::nullopt};
  if (i < request.optionStatus.size() && !request.optionStatus[i].empty())
    c.statusText = request.optionStatus[i];
  return c;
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
                    choice(request, 1), choice(request, 2), request.extraHeight);
      return {box.Show().Result(), {}};
    }
    case BoxKind::OpenFile:
    case BoxKind::SaveFile: {
      QStringList filters;
      for (const auto& f : request.options) filters << q(f);
      const QString filter = filters.join(";;");
      const QString path = request.kind == BoxKind::OpenFile
                               ? QFileDialog::getOpenFileName(parentOf(request), q(request.title),
                                                              q(request.startFolder), filter)
                               : QFileDialog::getSaveFileName(parentOf(request), q(request.title),
                                                              q(request.startFolder), filter);
      if (path.isEmpty()) return {kAnswerCancel, {}};
      return {kAnswerOk, path.toStdString()};
    }
  }
  throw std::logic_error("unknown box kind");
}

}  // namespace kx
