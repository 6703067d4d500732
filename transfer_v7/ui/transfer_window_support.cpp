#include "transfer_v7/transfer_window_support.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>

#include "common/message_pump.h"
#include "common/roles.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

void setOwnerPointer(Owner* owner, std::optional<int> pointer) {
  if (auto* role = answers<SetPointerRole>(owner)) {
    role->SetPointer(pointer);
  } else if (auto* widget = dynamic_cast<QWidget*>(owner)) {
    widget->setCursor(pointer ? Qt::WaitCursor : Qt::ArrowCursor);
  }
}

void playOwnerWaitSound(Owner* owner) {
  auto* sound = answers<WaitSoundRole>(owner);
  if (!sound || !sound->SoundOn()) return;
  const std::string wave = sound->NextWaitSound();
  if (!win::soundOutput().playWave(win::resolvePath(wave), false)) win::soundOutput().beep(win::kBeepOk);
}

QProgressBar* makeAnimation(QWidget* window, QLabel* placeholder) {
  auto* animation = new QProgressBar(window);
  animation->setObjectName("Animation");
  animation->setGeometry(placeholder->geometry());
  animation->setRange(0, 0);
  animation->setTextVisible(false);
  animation->hide();
  placeholder->hide();
  return animation;
}

void printWindowImage(QWidget& window, Owner* owner, const std::string& pdfBase) {
  QPrinter* printer = nullptr;
  if (auto* role = answers<ShellPrinterRole>(owner)) printer = role->ShellPrinter();
  QPrinter pdf(QPrinter::HighResolution);
  if (!printer) {
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QString::fromStdString(pdfBase + ".pdf"));
    printer = &pdf;
  }
  const QPixmap image = window.grab();
  QPainter painter(printer);
  const QRect page = painter.viewport();
  const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawPixmap(QRect(page.topLeft(), size), image);
}

void finishTransferDialog(QDialog& window, KRVDatabasePair* engine, Owner*& wakeUpWnd,
                          std::optional<int>& endResult, int result) {
  setOwnerPointer(wakeUpWnd, std::nullopt);
  if (engine) engine->Destroy();
  DoEvents();
  endResult = result;
  window.done(result);
  if (auto* role = answers<WakeUpRole>(wakeUpWnd)) role->WakeUp(false);
  wakeUpWnd = nullptr;
}

}  // namespace kx
