/*
 * Builds and runs the modal dialog that edits the list print settings in the application INI file:
 * default printer, colour flag, orientation, list font, justification, margin, and the normal and
 * highlight colours. The constructor builds the widgets, installs the printer, font and colour
 * choosers as replaceable callables, and loads the LastPrintInfo section. Ok writes the settings
 * to LastPrintInfo only. Save writes them to both LastPrintInfo and PrintingInfo. Restore reloads
 * the form from PrintingInfo without writing anything. A custom highlight colour lives in the
 * tooltip of its radio button as an "r,g,b" triple, and that tooltip is what gets written back as
 * BoldColor.
 */
#include "tools/list_print_setup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "text_helpers.h"
#include "tools/list_printers.h"
#include "tools/printer_chooser.h"
#include "tools/qt_print_device.h"

namespace kx {

namespace {

// INI section the dialog opens with and that Ok and Save both write; the list printers read their
// settings from it.
const char* const kLast = "LastPrintInfo";
// INI section of saved preferences, written only by Save and read back by Restore.
const char* const kSaved = "PrintingInfo";

// Creates a radio button with a UTF-8 label and an object name; the widget parent owns it.
QRadioButton* radio(QWidget* parent, const char* text, const char* name) {
  auto* b = new QRadioButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  return b;
}

// Sets both WindowText and ButtonText so the label shows the colour whatever role the style paints
// it with; textColour reads ButtonText back.
void colourText(QAbstractButton* button, Rgb c) {
  QPalette p = button->palette();
  p.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue));
  p.setColor(QPalette::ButtonText, QColor(c.red, c.green, c.blue));
  button->setPalette(p);
}

// Recovers the colour that colourText last set; SetNewColor uses it as the colour picker's
// starting colour.
Rgb textColour(const QAbstractButton* button) {
  const QColor c = button->palette().color(QPalette::ButtonText);
  return {c.red(), c.green(), c.blue()};
}

}  // namespace

ListPrintSetupWnd::ListPrintSetupWnd(QWidget* owner, IniFileSpec* iniFile, StringModule menuStrings)
    : QDialog(owner), oIniFile(iniFile), pMenuStringLibrary(std::move(menuStrings)) {
  // A missing INI file or string library is only reported; the dialog still opens, loads nothing,
  // and menuText shows "?" for tooltips.
  if (!oIniFile)
    warningBox("Programming Error!",
               "ListPrintSetupWnd class has not been passed a reference to application INI file! ");
  if (!pMenuStringLibrary)
    warningBox("Programming Error!",
               "ListPrintSetupWnd class has not been passed a reference to Menu string dll! ");
  setModal(true);
  setObjectName("ListPrintSetupWnd");
  build();
  setWindowTitle("Telvaris List Print Setup");

  // The system's printers and the PDF writer; a cancel keeps what the user typed.
  choosePrinter = [this](const std::string& name) {
    // Passes only the device part to the system chooser; for example "Laser,drv,LPT1" is offered
    // as "Laser". A cancel returns the whole text unchanged.
    const std::string device = name.substr(0, name.find(','));  // "name,driver,port" names the device first
    return kx::choosePrinter(this, device).value_or(name);
  };
  // Starts from Courier New at 10 points when the current choice has no face or a non-positive
  // size, and offers only monospaced fonts. It returns nullopt on cancel, which FontButton treats
  // as no change.
  chooseFont = [this](const std::string&, const FontChoice& current) -> std::optional<FontChoice> {
    bool ok = false;
    QFont initial(QString::fromStdString(current.face.empty() ? std::string("Courier New") : current.face),
                  current.pointSize > 0 ? current.pointSize : 10);
    initial.setBold(current.bold);
    initial.setItalic(current.italic);
    const QFont font = QFontDialog::getFont(&ok, initial, this, QString(),
                                            QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    if (!ok) return std::nullopt;
    return FontChoice{font.family().toStdString(), font.pointSize(), font.bold(), font.italic()};
  };
  chooseColor = [this](Rgb initial) {
    const QColor c = QColorDialog::getColor(QColor(initial.red, initial.green, initial.blue), this);
    // QColorDialog returns an invalid colour on cancel, so the colour the picker started from is
    // kept.
    return c.isValid() ? Rgb{c.red(), c.green(), c.blue()} : initial;
  };
  // Reads LastPrintInfo last, after build, because it sets widgets that build creates.
  if (oIniFile) LoadFromINI(true);
}

ListPrintSetupWnd::~ListPrintSetupWnd() = default;

// Falls back to "?" both when there is no string library and when the library has no text for the
// id.
std::string ListPrintSetupWnd::menuText(int id) const {
  const auto text = pMenuStringLibrary ? pMenuStringLibrary(id) : std::nullopt;
  return text ? *text : "?";
}

// Lays out a three-column grid: printer on the top row, orientation/font and justification/normal
// colour below it, the highlight colour group spanning three rows on the right, and the buttons
// along the bottom row.
void ListPrintSetupWnd::build() {
  auto* layout = new QGridLayout(this);

  auto* printerGroup = new QGroupBox("Default Printer Location ", this);
  printerGroup->setObjectName("GroupBox2");
  auto* printerLayout = new QGridLayout(printerGroup);
  auto* printerLabel = new QLabel("Printer :", printerGroup);
  printerLabel->setObjectName("FixedText6");
  printerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  PrinterLocationSLE = new QLineEdit(printerGroup);
  PrinterLocationSLE->setObjectName("PrinterLocationSLE");
  PrinterLocationSLE->setStatusTip(QString::fromStdString(menuText(877)));
  auto* printerButton = new QPushButton("...", printerGroup);
  printerButton->setObjectName("PrinterLocationBtn");
  printerButton->setToolTip(QString::fromStdString(menuText(878)));
  PrinterIsColorBox = new QCheckBox("This printer is a color printer", printerGroup);
  PrinterIsColorBox->setObjectName("PrinterIsColorBox");
  PrinterIsColorBox->setToolTip(QString::fromStdString(menuText(879)));
  printerLayout->addWidget(printerLabel, 0, 0);
  printerLayout->addWidget(PrinterLocationSLE, 0, 1);
  printerLayout->addWidget(printerButton, 0, 2);
  printerLayout->addWidget(PrinterIsColorBox, 1, 1, 1, 2);
  layout->addWidget(printerGroup, 0, 0, 1, 2);

  auto* orientation = new QGroupBox(" Printer Orientation ", this);
  orientation->setObjectName("OrientationGrp");
  auto* orientationLayout = new QGridLayout(orientation);
  PortraitBtn = radio(orientation, "Portrait", "PortraitBtn");
  LandscapeBtn = radio(orientation, "Landscape", "LandscapeBtn");
  PortraitIcon = new QLabel(orientation);
  PortraitIcon->setObjectName("PortraitIcon");
  PortraitIcon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
  LandscapeIcon = new QLabel(orientation);
  LandscapeIcon->setObjectName("LandscapeIcon");
  LandscapeIcon->setPixmap(
      style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32).transformed(QTransform().rotate(90)));
  // Both orientation icons occupy the same cell; ToggleIcons shows only the one that matches the
  // checked button. Buttons that share a group box as parent exclude each other automatically.
  orientationLayout->addWidget(PortraitBtn, 0, 0);
  orientationLayout->addWidget(LandscapeBtn, 1, 0);
  orientationLayout->addWidget(PortraitIcon, 0, 1, 2, 1);
  orientationLayout->addWidget(LandscapeIcon, 0, 1, 2, 1);
  layout->addWidget(orientation, 1, 0);
  connect(PortraitBtn, &QRadioButton::clicked, this, [this] { ToggleIcons(); });
  connect(LandscapeBtn, &QRadioButton::clicked, this, [this] { ToggleIcons(); });

  auto* fontGroup = new QGroupBox(" Font for Query Lists ", this);
  fontGroup->setObjectName("TipBox4");
  auto* fontLayout = new QHBoxLayout(fontGroup);
  FontName = new QLabel("Font Name", fontGroup);
  FontName->setObjectName("FontName");
  FontName->setAlignment(Qt::AlignCenter);
  auto* fontButton = new QPushButton(fontGroup);
  fontButton->setObjectName("FontButton");
  fontButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  fontButton->setToolTip(QString::fromStdString(menuText(876)));
  fontLayout->addWidget(FontName, 1);
  fontLayout->addWidget(fontButton);
  layout->addWidget(fontGroup, 1, 1);

  auto* justification = new QGroupBox(" Text Justification ", this);
  justification->setObjectName("JustificationGrp");
  auto* justLayout = new QGridLayout(justification);
  LeftBtn = radio(justification, "Left", "LeftBtn");
  CenterBtn = radio(justification, "Centered", "CenterBtn");
  RightBtn = radio(justification, "Right", "RightBtn");
  auto* marginLabel = new QLabel("Margin:", justification);
  marginLabel->setObjectName("MarginTxt");
  marginLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  MarginSLE = new QLineEdit(justification);
  MarginSLE->setObjectName("MarginSLE");
  // Accepts only whole numbers from 0 to 999. The text is stored as it is under Margin, and the
  // printer reads it back as an integer.
  MarginSLE->setValidator(new QIntValidator(0, 999, MarginSLE));
  MarginSLE->setStatusTip("Number of characters for use as margin");
  justLayout->addWidget(LeftBtn, 0, 0);
  justLayout->addWidget(CenterBtn, 1, 0);
  justLayout->addWidget(RightBtn, 2, 0);
  justLayout->addWidget(marginLabel, 3, 0);
  justLayout->addWidget(MarginSLE, 3, 1);
  layout->addWidget(justification, 2, 0);

  auto* normal = new QGroupBox(" Normal Font Color ", this);
  normal->setObjectName("NormalFontGroup");
  auto* normalLayout = new QVBoxLayout(normal);
  NBlackBtn = radio(normal, "Black", "NBlackBtn");
  NGreyBtn = radio(normal, "Grey", "NGreyBtn");
  NBlueBtn = radio(normal, "Blue", "NBlueBtn");
  NBrownBtn = radio(normal, "Brown", "NBrownBtn");
  // The Black button keeps the style's default text colour. The other buttons show the colour that
  // LoadFromINI and UpdateINI map them to.
  colourText(NGreyBtn, {128, 128, 128});
  colourText(NBlueBtn, colorFromNumber(1));
  colourText(NBrownBtn, {128, 64, 0});
  for (auto* b : {NBlackBtn, NGreyBtn, NBlueBtn, NBrownBtn}) normalLayout->addWidget(b);
  layout->addWidget(normal, 2, 1);

  auto* bold = new QGroupBox(" Highlight Font Color ", this);
  bold->setObjectName("BoldFontGroup");
  bold->setToolTip("This option only applies to certain reports");
  auto* boldLayout = new QGridLayout(bold);
  BBlackBtn = radio(bold, "Black", "BBlackBtn");
  BGreenBtn = radio(bold, "Green", "BGreenBtn");
  BBlueBtn = radio(bold, "Blue", "BBlueBtn");
  BBrownBtn = radio(bold, "Brown", "BBrownBtn");
  BRedBtn = radio(bold, "Red", "BRedBtn");
  BMagentaBtn = radio(bold, "Magenta", "BMagentaBtn");
  BOtherColorBtn = radio(bold, "Custom  =>", "BOtherColorBtn");
  QFont boldFont("Microsoft Sans Serif", 8);
  boldFont.setBold(true);
  // Each button's label is painted in its own colour. The custom button starts with
  // colorFromNumber(0) until setCustomColor gives it the colour chosen or loaded.
  const std::pair<QRadioButton*, Rgb> boldButtons[] = {
      {BBlackBtn, colorFromNumber(0)},     {BGreenBtn, {0, 128, 0}},      {BBlueBtn, colorFromNumber(1)},
      {BBrownBtn, {128, 64, 0}},           {BRedBtn, colorFromNumber(4)}, {BMagentaBtn, colorFromNumber(5)},
      {BOtherColorBtn, colorFromNumber(0)}};
  int row = 0;
  for (const auto& [button, colour] : boldButtons) {
    button->setFont(boldFont);
    colourText(button, colour);
    boldLayout->addWidget(button, row++, 0);
  }
  auto* palette = new QPushButton("?", bold);
  palette->setObjectName("PaletteBtn");
  palette->setToolTip("Select custom color");
  // row is 7 after the loop, so the "?" palette button sits beside the custom button on the last
  // row.
  boldLayout->addWidget(palette, row - 1, 1);
  layout->addWidget(bold, 0, 2, 3, 1);

  auto* buttons = new QHBoxLayout;
  const std::tuple<const char*, const char*, const char*, QStyle::StandardPixmap> buttonTable[] = {
      {"Ok", "OKBtn", "Set these values for the current list print", QStyle::SP_DialogApplyButton},
      {"Save", "SaveBtn", "Set these values for the current list print and use them as preferences",
       QStyle::SP_DialogSaveButton},
      {"Restore", "RestoreBtn", "Restore your saved preference values", QStyle::SP_DialogResetButton},
      {"Cancel", "CancelBtn", "Exit print setup without making changes", QStyle::SP_DialogCancelButton}};
  // The object names in the table are what the findChild lookups below depend on, so renaming one
  // here breaks its connection.
  for (const auto& [text, name, tip, icon] : buttonTable) {
    auto* b = new QPushButton(style()->standardIcon(icon), text, this);
    b->setObjectName(name);
    b->setToolTip(tip);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons, 3, 0, 1, 3);
  auto* ok = findChild<QPushButton*>("OKBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OKBtn(); });
  connect(findChild<QPushButton*>("SaveBtn"), &QPushButton::clicked, this, [this] { SaveBtn(); });
  connect(findChild<QPushButton*>("RestoreBtn"), &QPushButton::clicked, this, [this] { RestoreBtn(); });
  connect(findChild<QPushButton*>("CancelBtn"), &QPushButton::clicked, this, [this] { CancelBtn(); });
  connect(printerButton, &QPushButton::clicked, this, [this] { PrinterLocationBtn(); });
  connect(fontButton, &QPushButton::clicked, this, [this] { FontButton(); });
  connect(palette, &QPushButton::clicked, this, [this] { PaletteBtn(); });
}

// triple is the exact BoldColor text that UpdateINI will write back from the tooltip, so it must
// stay in the "r,g,b" or number form that colorFromSetting reads.
void ListPrintSetupWnd::setCustomColor(const std::string& triple, Rgb color) {
  BOtherColorBtn->setToolTip(QString::fromStdString(triple));
  colourText(BOtherColorBtn, color);
  BOtherColorBtn->show();
}

// Values the lists below don't recognise leave the matching radio buttons as they were. For
// example, an Orientation of "X" checks neither orientation button.
void ListPrintSetupWnd::LoadFromINI(bool last) {
  if (!oIniFile) return;
  const char* section = last ? kLast : kSaved;
  PrinterLocationSLE->setText(QString::fromStdString(oIniFile->GetString(section, "DefaultPrinter", "")));
  PrinterIsColorBox->setChecked(oIniFile->getLogical(section, "DefaultPrinterIsColor", false));
  FontName->setText(QString::fromStdString(oIniFile->GetString(section, "ListFont", "Courier New, 10")));
  const std::string orientation = oIniFile->GetString(section, "Orientation", "P");
  if (orientation == "P") PortraitBtn->setChecked(true);
  if (orientation == "L") LandscapeBtn->setChecked(true);
  const std::string justification = oIniFile->GetString(section, "Justification", "C");
  if (justification == "L") LeftBtn->setChecked(true);
  if (justification == "C") CenterBtn->setChecked(true);
  if (justification == "R") RightBtn->setChecked(true);
  MarginSLE->setText(QString::fromStdString(oIniFile->GetString(section, "Margin", "5")));
  // Syncs the icon with whichever orientation button the lines above checked.
  ToggleIcons();

  // Commas become spaces before matching, so the stored NormalColor "128,128,128" matches "128 128
  // 128" here.
  const std::string normal = replaceAll(oIniFile->GetString(section, "NormalColor", "0"), ",", " ");
  const std::pair<const char*, QRadioButton*> normals[] = {
      {"0", NBlackBtn}, {"128 128 128", NGreyBtn}, {"1", NBlueBtn}, {"128 64 0", NBrownBtn}};
  for (const auto& [value, button] : normals)
    if (normal == value) button->setChecked(true);

  // BoldColor is matched without that replacement, so its triples keep their commas. A value that
  // matches none of them, such as "10,20,30", is taken as a custom colour.
  const std::string boldValue = oIniFile->GetString(section, "BoldColor", "0");
  const std::pair<const char*, QRadioButton*> bolds[] = {{"0", BBlackBtn},        {"4", BRedBtn},
                                                         {"1", BBlueBtn},         {"5", BMagentaBtn},
                                                         {"128,64,0", BBrownBtn}, {"0,128,0", BGreenBtn}};
  bool known = false;
  for (const auto& [value, button] : bolds) {
    if (boldValue == value) {
      button->setChecked(true);
      known = true;
    }
  }
  if (!known) {
    BOtherColorBtn->setChecked(true);
    setCustomColor(boldValue, colorFromSetting(boldValue));
  }
}

// Ok and Save both write LastPrintInfo. Only Save also writes PrintingInfo. The loop's break stops
// before the second section when save is false.
void ListPrintSetupWnd::UpdateINI(bool save) {
  if (!oIniFile) return;
  // Writes the same text forms that LoadFromINI matches. The custom colour is written from the
  // custom button's tooltip.
  const std::string normal = NBrownBtn->isChecked()  ? "128,64,0"
                             : NGreyBtn->isChecked() ? "128,128,128"
                             : NBlueBtn->isChecked() ? "1"
                                                     : "0";
  const std::string bold = BBrownBtn->isChecked()        ? "128,64,0"
                           : BGreenBtn->isChecked()      ? "0,128,0"
                           : BBlueBtn->isChecked()       ? "1"
                           : BRedBtn->isChecked()        ? "4"
                           : BMagentaBtn->isChecked()    ? "5"
                           : BOtherColorBtn->isChecked() ? BOtherColorBtn->toolTip().toStdString()
                                                         : "0";
  // When no button in a group is checked, an empty string is written for that setting.
  const std::string orientation = LandscapeBtn->isChecked() ? "L" : PortraitBtn->isChecked() ? "P" : "";
  const std::string justification = LeftBtn->isChecked()     ? "L"
                                    : CenterBtn->isChecked() ? "C"
                                    : RightBtn->isChecked()  ? "R"
                                                             : "";
  for (const char* section : {kLast, kSaved}) {
    // Pointer comparison is enough here, because the loop iterates over the kLast and kSaved
    // pointers themselves.
    if (section == kSaved && !save) break;
    oIniFile->WriteString(section, "DefaultPrinter", PrinterLocationSLE->text().toStdString());
    oIniFile->writeLogical(section, "DefaultPrinterIsColor", PrinterIsColorBox->isChecked());
    oIniFile->WriteString(section, "ListFont", FontName->text().toStdString());
    oIniFile->WriteString(section, "Orientation", orientation);
    oIniFile->WriteString(section, "Justification", justification);
    oIniFile->WriteString(section, "Margin", MarginSLE->text().toStdString());
    oIniFile->WriteString(section, "NormalColor", normal);
    oIniFile->WriteString(section, "BoldColor", bold);
  }
}

void ListPrintSetupWnd::OKBtn() {
  UpdateINI(false);
  // done(1) reports acceptance to the caller and done(0) reports a cancel. Neither Cancel nor
  // Restore writes the INI file.
  done(1);
}

void ListPrintSetupWnd::SaveBtn() {
  UpdateINI(true);
  done(1);
}

void ListPrintSetupWnd::CancelBtn() { done(0); }

// Fills the form from the saved preferences; nothing is stored until Ok or Save is pressed.
void ListPrintSetupWnd::RestoreBtn() { LoadFromINI(false); }

// Landscape shows whenever Portrait is not checked, including when neither button is checked.
void ListPrintSetupWnd::ToggleIcons() {
  PortraitIcon->setVisible(PortraitBtn->isChecked());
  LandscapeIcon->setVisible(!PortraitBtn->isChecked());
}

void ListPrintSetupWnd::PrinterLocationBtn() {
  std::string name = PrinterLocationSLE->text().toStdString();
  PrinterLocationSLE->setText(QString::fromStdString(choosePrinter(name)));
}

void ListPrintSetupWnd::FontButton() {
  // readListFont parses the label's current text so the dialog opens on the font already chosen.
  // listFontSetting turns the new choice back into that text form.
  const auto font =
      chooseFont(PrinterLocationSLE->text().toStdString(), readListFont(FontName->text().toStdString()));
  if (!font || font->face.empty()) return;
  FontName->setText(QString::fromStdString(listFontSetting(*font)));
}

void ListPrintSetupWnd::PaletteBtn() {
  SetNewColor();
  // Choosing a colour also selects the custom button, so UpdateINI writes the new tooltip triple
  // as BoldColor.
  BOtherColorBtn->click();
}

void ListPrintSetupWnd::SetNewColor() {
  // The dialog starts from the custom colour now set.
  const Rgb c = chooseColor(textColour(BOtherColorBtn));
  // Stores the triple in the "r,g,b" form, for example "0,128,255", that colorFromSetting parses
  // and LoadFromINI treats as custom.
  setCustomColor(std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue), c);
}

}  // namespace kx
