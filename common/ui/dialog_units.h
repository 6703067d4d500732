#pragma once
// Dialog units: the windows are laid out as their templates give them, in
// units of the dialog font (a quarter of the average character width across,
// an eighth of the character height down).

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace kx::ui {

struct DluRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const DluRect&) const = default;
};

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    QFontMetrics fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
    m_baseY = fm.height();
    if (m_baseX < 1) m_baseX = 1;
    if (m_baseY < 1) m_baseY = 1;
  }
  int x(int dlu) const { return dlu * m_baseX / 4; }
  int y(int dlu) const { return dlu * m_baseY / 8; }
  QRect rect(const DluRect& r) const { return QRect(x(r.x), y(r.y), x(r.w), y(r.h)); }
  QSize size(int w, int h) const { return QSize(x(w), y(h)); }

 private:
  int m_baseX = 6;
  int m_baseY = 13;
};

}  // namespace kx::ui
