// Grabs the option box and the wait window to PNG files, for a look at them
// under a real X server: moxley_ui_shots <folder>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QTimerEvent>

#include "common/news_flash.h"
#include "common/option_box.h"
#include "common/select_dir.h"
#include "common/wait_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Writes into the folder named by the first argument, or into the system's temp folder when
  // there is none.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
  int status = 0;
  // A failed save marks the run as failed but does not stop the remaining shots.
  auto save = [&](QWidget& w, const QString& name) {
    if (!w.grab().save(folder + "/" + name)) status = 1;
  };
  {
    kx::OptionBox box(nullptr, nullptr, "Target Database Exists",
                      "The target database already exists.\nDo you want to replace it with an empty "
                      "container, or convert the data into the existing database?",
                      {"Replace", {}}, kx::OptionChoice{"Cancel", {}},
                      kx::OptionChoice{"Override", "Convert data into the existing target database"});
    box.show();
    // Processing events lets the box lay out and paint before it is grabbed.
    QApplication::processEvents();
    save(box, "option_box_three.png");
  }
  {
    kx::OptionBox box(nullptr, nullptr, "Export", "The file exists. Append to it or overwrite it?",
                      {"Append", {}}, kx::OptionChoice{"Overwrite", {}}, std::nullopt);
    box.show();
    QApplication::processEvents();
    save(box, "option_box_cancel.png");
  }
  // The wait windows are given this 600x400 widget as their owner.
  QWidget owner;
  owner.resize(600, 400);
  {
    kx::WaitWindow w(&owner, "Exporting table com_el, please wait...");
    // Several rounds of events let the window settle before the grab.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    save(w, "wait_window_small.png");
  }
  {
    kx::WaitWindow w(&owner, "Copying the container...", false, 161);
    // A real event loop runs for 400 ms before this window is grabbed.
    QTimer::singleShot(400, &app, &QApplication::quit);
    app.exec();
    save(w, "wait_window_wide.png");
  }
  {
    // The news text goes into a file in the output folder, which is deleted after the grab.
    const QString news = folder + "/news_shot.txt";
    QFile file(news);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(
          "Version 7.2 of the conversion utility is available.\n\nIt converts version-6 databases "
          "directly and keeps the transfer history of every run.\n");
      file.close();
    }
    kx::InfoFlashWnd w(nullptr, news.toStdString());
    w.SetActionBtn();
    w.SetInfoBtn();
    w.show();
    // Sending a timer event with the blink timer's id runs one blink step, so the shot shows that
    // state.
    QTimerEvent tick(w.blinkTimerId());
    QCoreApplication::sendEvent(&w, &tick);
    QApplication::processEvents();
    save(w, "news_flash.png");
    QFile::remove(news);
  }
  {
    kx::SelectDir d(nullptr, "/usr/share/");
    d.show();
    QApplication::processEvents();
    save(d, "select_dir.png");
  }
  // Returns 0 only when every save succeeded.
  return status;
}
