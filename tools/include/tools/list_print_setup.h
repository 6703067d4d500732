#pragma once
// The list print set-up window: printer, colour printing, orientation, list
// font, justification with margin, and the colours of normal and
// highlighted lines. It keeps two sets of these in the host's settings
// file: [LastPrintInfo] for the next list print, [PrintingInfo] as the
// user's saved preferences.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "tools/data_browser.h"
#include "tools/list_font.h"
#include "tools/print_device.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kx {

class IniFileSpec;

class ListPrintSetupWnd final : public QDialog {
 public:
  // The settings file and the host's menu string library (texts 876 to
  // 879); either missing is reported as a programming error.
  ListPrintSetupWnd(QWidget* owner, IniFileSpec* iniFile, StringModule menuStrings);
  ~ListPrintSetupWnd() override;

  void LoadFromINI(bool last = true);
  void UpdateINI(bool save = false);
  void OKBtn();
  void SaveBtn();
  void CancelBtn();
  void RestoreBtn();
  void PrinterLocationBtn();
  void FontButton();
  void PaletteBtn();
  void SetNewColor();
  void ToggleIcons();

  // The system dialogs, replaceable: the printer chosen for a name, the
  // font chosen (face, points, bold, italic), the colour chosen.
  using FontChoice = ListFont;
  std::function<std::string(const std::string& printer)> choosePrinter;
  // The font dialog opens at the font now set in the window.
  std::function<std::optional<FontChoice>(const std::string& printer, const FontChoice& current)> chooseFont;
  std::function<Rgb(Rgb initial)> chooseColor;

  // Controls, by their names.
  QLineEdit* PrinterLocationSLE = nullptr;
  QCheckBox* PrinterIsColorBox = nullptr;
  QRadioButton* PortraitBtn = nullptr;
  QRadioButton* LandscapeBtn = nullptr;
  QLabel* PortraitIcon = nullptr;
  QLabel* LandscapeIcon = nullptr;
  QLabel* FontName = nullptr;
  QRadioButton* LeftBtn = nullptr;
  QRadioButton* CenterBtn = nullptr;
  QRadioButton* RightBtn = nullptr;
  QLineEdit* MarginSLE = nullptr;
  QRadioButton* NBlackBtn = nullptr;
  QRadioButton* NGreyBtn = nullptr;
  QRadioButton* NBlueBtn = nullptr;
  QRadioButton* NBrownBtn = nullptr;
  QRadioButton* BBlackBtn = nullptr;
  QRadioButton* BGreenBtn = nullptr;
  QRadioButton* BBlueBtn = nullptr;
  QRadioButton* BBrownBtn = nullptr;
  QRadioButton* BRedBtn = nullptr;
  QRadioButton* BMagentaBtn = nullptr;
  QRadioButton* BOtherColorBtn = nullptr;

 private:
  void build();
  std::string menuText(int id) const;
  void setCustomColor(const std::string& triple, Rgb color);

  IniFileSpec* oIniFile = nullptr;
  StringModule pMenuStringLibrary;
};

}  // namespace kx
