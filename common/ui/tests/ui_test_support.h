#pragma once
// A QApplication for the window tests, and a recording owner.

#include <QApplication>
#include <string>
#include <vector>

#include "common/roles.h"
#include "ui_sound.h"

namespace kx::test {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "moxley_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// An owner that records every status report: the label's name, or "NIL".
struct StatusRecorder : Owner, UpdateStatusRole {
  std::vector<std::string> reports;
  std::vector<StatusItem> items;
  void UpdateStatus(const StatusItem& item) override {
    items.push_back(item);
    if (const auto* label = std::get_if<HyperLabel>(&item)) {
      reports.push_back(label->name);
    } else if (const auto* text = std::get_if<std::string>(&item)) {
      reports.push_back("text:" + *text);
    } else {
      reports.push_back("NIL");
    }
  }
};

// Records the beeps and wave files of the windows while it lives.
struct SoundRecorder {
  kx::win::RecordingSound output;
  std::vector<unsigned> beeps() const {
    std::vector<unsigned> r;
    for (const auto& c : output.calls())
      if (!c.wave) r.push_back(c.type);
    return r;
  }
  std::vector<std::string> waves() const {
    std::vector<std::string> r;
    for (const auto& c : output.calls())
      if (c.wave) r.push_back(c.path);
    return r;
  }
};

}  // namespace kx::test
