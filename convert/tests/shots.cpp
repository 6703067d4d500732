// Pictures of the main dialog (and the SQL limitation window) for a person to
// look at: run under a display (xvfb-run -a), the images go to the folder
// given as the first argument (default /tmp).

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <iostream>

#include "harness.h"
#include "tools/adhoc_sql_window.h"

int main(int argc, char** argv) {
  using namespace kx;
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  test::application();
  test::Harness h;
  test::makeKrvDatabase(h.path("data/krv_sample.mdb"), 6);
  auto dlg = h.dialog();
  dlg->CenterForm();
  const auto save = [&](QWidget& w, const std::string& name) {
    QApplication::processEvents();
    const auto file = folder + "/" + name;
    std::cout << (w.grab().save(QString::fromStdString(file)) ? "wrote " : "could not write ") << file
              << "\n";
  };
  save(*dlg, "kestrin_main_dialog_start.png");

  dlg->SetupParams(h.path("data/krv_sample.mdb").string(), h.path("data/krv_sample_v7.mdb").string(),
                   "select * from com_el where adm='f'");
  save(*dlg, "kestrin_main_dialog_ready.png");

  h.prompter.setAutoAcknowledge(true);
  dlg->ResetEverything();
  dlg->findChild<QLineEdit*>("SourceSLE")
      ->setText(QString::fromStdString(h.path("data/missing.mdb").string()));
  dlg->EditFocusChange(dlg->findChild<QLineEdit*>("SourceSLE"));
  save(*dlg, "kestrin_main_dialog_error.png");

  AdHocSQLWindow sql(dlg.get(), dlg.get(), nullptr, "select * from com_el where", false, true, true);
  sql.show();
  save(sql, "kestrin_adhoc_sql_window.png");
  return 0;
}
