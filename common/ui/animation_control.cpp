/*
 * Draws the wait window's animations itself: open() maps a number to a kind through kAnimations,
 * play() starts a timer that steps a frame counter through 24 frames 80 ms apart, and paintEvent
 * draws the current frame. Narrow entries draw a magnifier circling over a page, wide ones a page
 * arcing from one folder to another. A number not in the table leaves the kind None, which stops
 * the timer and paints nothing.
 */
#include "animation_control.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace kx::ui {

namespace {

// 24 frames at 80 ms make one cycle of 1.92 seconds.
constexpr int kFrames = 24;
constexpr int kFrameMs = 80;

// wide selects the flying-page drawing, narrow the magnifier.
struct AnimationEntry {
  int number;
  bool wide;
};

// The animations the library holds.
constexpr AnimationEntry kAnimations[] = {{150, false}, {151, false}, {152, false}, {160, true}, {161, true}};

// The folder's back runs along the top from halfway across, while its left part starts a fifth of
// the height lower.
void drawFolder(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(250, 205, 90));
  QPainterPath path;
  path.moveTo(r.left(), r.top() + r.height() * 0.2);
  path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.2);
  path.lineTo(r.left() + r.width() * 0.5, r.top());
  path.lineTo(r.right(), r.top());
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.drawPath(path);
}

void drawPage(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(QPen(QColor(140, 160, 200), 1));
  for (int i = 1; i < 4; ++i) {
    // Three text lines at 1/4.5, 2/4.5 and 3/4.5 of the page height, inset by 2 pixels from each
    // side.
    const double y = r.top() + r.height() * i / 4.5;
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  }
}

}  // namespace

AnimationControl::AnimationControl(QWidget* parent) : QWidget(parent) {
  // The background stays transparent, so only the drawn shapes cover the parent.
  setAttribute(Qt::WA_TranslucentBackground);
  m_timer.setInterval(kFrameMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    // Frame 23 wraps back to 0, so the cycle repeats for as long as the timer runs.
    m_frame = (m_frame + 1) % kFrames;
    update();
  });
}

AnimationControl::Kind AnimationControl::kindOf(int number) {
  for (const auto& a : kAnimations) {
    if (a.number == number) return a.wide ? Kind::Transfer : Kind::Search;
  }
  return Kind::None;
}

bool AnimationControl::exists(int number) { return kindOf(number) != Kind::None; }

// The number is kept even when unknown; the frame restarts at 0, and an unknown number also stops
// a running animation.
bool AnimationControl::open(int number) {
  m_number = number;
  m_kind = kindOf(number);
  m_frame = 0;
  if (m_kind == Kind::None) stop();
  update();
  return m_kind != Kind::None;
}

void AnimationControl::play() {
  // With nothing loaded, play() does not start the timer.
  if (m_kind != Kind::None) m_timer.start();
}

void AnimationControl::stop() { m_timer.stop(); }

void AnimationControl::paintEvent(QPaintEvent*) {
  if (m_kind == Kind::None) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The phase makes a full turn over the 24 frames; frame 6 is a quarter turn.
  const double phase = 2 * std::numbers::pi * m_frame / kFrames;
  const QRectF area = rect();
  if (m_kind == Kind::Search) {
    // A page, and a magnifier circling over it.
    const double side = std::min(area.width(), area.height());
    // The drawing uses the largest square that fits, centred in the control.
    const QRectF box((area.width() - side) / 2, (area.height() - side) / 2, side, side);
    drawPage(p, QRectF(box.left() + side * 0.15, box.top() + side * 0.1, side * 0.55, side * 0.75));
    // The lens centre circles the square's centre at a radius of 0.12 of its side.
    const QPointF c(box.center().x() + std::cos(phase) * side * 0.12,
                    box.center().y() + std::sin(phase) * side * 0.12);
    const double r = side * 0.17;
    p.setPen(QPen(QColor(60, 60, 60), side / 14, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn before the lens, so the lens covers its inner end.
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.9, r * 1.9));
    p.setPen(QPen(QColor(60, 60, 60), side / 20));
    p.setBrush(QColor(200, 230, 255, 170));
    p.drawEllipse(c, r, r);
    return;
  }
  // A page flying in an arc from the left folder to the right one.
  const double h = area.height();
  // Folders are sized from the height alone (0.9 of it across) and placed 4 pixels in from each
  // side.
  const double folderW = h * 0.9;
  const QRectF left(area.left() + 4, area.top() + h * 0.4, folderW, h * 0.55);
  const QRectF right(area.right() - 4 - folderW, area.top() + h * 0.4, folderW, h * 0.55);
  drawFolder(p, left);
  drawFolder(p, right);
  // t runs from 0 to 23/24, so the page restarts at the left folder just before reaching the right
  // one.
  const double t = double(m_frame) / kFrames;
  const double x = left.center().x() + (right.center().x() - left.center().x()) * t;
  // The sine lifts the page up to a quarter of the height above the folder tops, highest at t =
  // 0.5 (frame 12).
  const double y = left.top() - std::sin(t * std::numbers::pi) * h * 0.25;
  const double pageW = h * 0.35;
  drawPage(p, QRectF(x - pageW / 2, y - pageW * 0.3, pageW, pageW * 1.25));
}

}  // namespace kx::ui
