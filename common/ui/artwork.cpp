/*
 * Paints each Art picture into a transparent square pixmap of the asked size, scaling every
 * coordinate from the side length s, so a picture keeps its shape at any size. artwork() sets up
 * one antialiased painter and dispatches on the enum, while helpers draw the pictures that recur,
 * such as the globe shared by Logo and GlobeBeams. Helpers change pen, brush and transform without
 * restoring them; each painter draws one picture and is then discarded.
 */
#include "artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace kx::ui {

namespace {

void drawGlobe(QPainter& p, const QRectF& r) {
  QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() / 1.6);
  g.setColorAt(0, QColor(120, 190, 255));
  g.setColorAt(1, QColor(20, 70, 160));
  p.setBrush(g);
  p.setPen(QPen(QColor(15, 50, 120), r.width() / 32));
  p.drawEllipse(r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(200, 230, 255, 160), r.width() / 40));
  // A meridian ellipse half the globe's width and an equator line mark it as a globe.
  p.drawEllipse(QRectF(r.center().x() - r.width() / 4, r.top(), r.width() / 2, r.height()));
  p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

// The glow is painted first so the glass and base lie on top; the glass spans 0.1 to 0.6 of the
// side and the base 0.6 to 0.85.
void drawBulb(QPainter& p, double s, bool lit) {
  if (lit) {
    QRadialGradient glow(QPointF(s / 2, s * 0.4), s / 2);
    glow.setColorAt(0, QColor(255, 250, 180, 200));
    glow.setColorAt(1, QColor(255, 250, 180, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, s, s * 0.8));
  }
  p.setPen(QPen(QColor(90, 90, 90), s / 24));
  p.setBrush(lit ? QColor(255, 225, 60) : QColor(225, 225, 215));
  p.drawEllipse(QRectF(s * 0.25, s * 0.1, s * 0.5, s * 0.5));
  p.setBrush(QColor(150, 150, 160));
  p.drawRect(QRectF(s * 0.38, s * 0.6, s * 0.24, s * 0.25));
}

void drawInfoBubble(QPainter& p, double s, bool pale) {
  QPainterPath path;
  path.addRoundedRect(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.66), s * 0.18, s * 0.18);
  QPolygonF tail;
  tail << QPointF(s * 0.3, s * 0.7) << QPointF(s * 0.22, s * 0.93) << QPointF(s * 0.5, s * 0.72);
  path.addPolygon(tail);
  // Winding fill with simplified() merges bubble and tail into one outline, so no seam is stroked
  // where they overlap.
  path.setFillRule(Qt::WindingFill);
  p.setPen(QPen(pale ? QColor(150, 170, 200) : QColor(20, 60, 140), s / 24));
  p.setBrush(pale ? QColor(220, 230, 245) : QColor(70, 130, 220));
  p.drawPath(path.simplified());
  QFont f = p.font();
  f.setBold(true);
  f.setItalic(true);
  // The letter is half the side tall.
  f.setPixelSize(int(s * 0.5));
  p.setFont(f);
  p.setPen(pale ? QColor(150, 170, 200) : Qt::white);
  p.drawText(QRectF(0, s * 0.08, s, s * 0.66), Qt::AlignCenter, "i");
}

void drawSatellite(QPainter& p, double s) {
  // Later coordinates are taken from the pixmap's centre, turned 30 degrees anticlockwise on
  // screen.
  p.translate(s / 2, s / 2);
  p.rotate(-30);
  p.setPen(QPen(QColor(40, 40, 60), s / 30));
  p.setBrush(QColor(60, 90, 170));
  // Two solar panels are drawn either side of the centre, then the body over their inner ends.
  p.drawRect(QRectF(-s * 0.48, -s * 0.12, s * 0.3, s * 0.24));
  p.drawRect(QRectF(s * 0.18, -s * 0.12, s * 0.3, s * 0.24));
  p.setBrush(QColor(210, 180, 90));
  p.drawRect(QRectF(-s * 0.16, -s * 0.16, s * 0.32, s * 0.32));
  // The antenna hangs below the body.
  p.drawLine(QPointF(0, s * 0.16), QPointF(0, s * 0.3));
}

}  // namespace

QPixmap artwork(Art which, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined, so it is cleared to transparent first.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // s is a double so fractions of the side are not rounded to whole pixels.
  const double s = size;
  switch (which) {
    case Art::Logo: {
      drawGlobe(p, QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(230, 140, 20), s / 16));
      // The orbit ring is drawn after the globe, so it passes in front; the dot at (0.86, 0.42)
      // lies on its upper edge, since the ring's half-height of 0.14 at that x gives about 0.41.
      p.drawEllipse(QRectF(s * 0.03, s * 0.36, s * 0.94, s * 0.28));
      p.setBrush(QColor(230, 140, 20));
      p.drawEllipse(QPointF(s * 0.86, s * 0.42), s / 14, s / 14);
      break;
    }
    case Art::BulbLit:
      drawBulb(p, s, true);
      break;
    case Art::BulbUnlit:
      drawBulb(p, s, false);
      break;
    case Art::InfoBubble:
      drawInfoBubble(p, s, false);
      break;
    case Art::InfoBubblePale:
      drawInfoBubble(p, s, true);
      break;
    case Art::Satellite:
      drawSatellite(p, s);
      break;
    case Art::GlobeBeams: {
      // The globe sits lower left; both dashed beams start at the satellite dish in the upper
      // right.
      drawGlobe(p, QRectF(s * 0.05, s * 0.3, s * 0.65, s * 0.65));
      p.setPen(QPen(QColor(240, 200, 40), s / 20, Qt::DashLine));
      p.drawLine(QPointF(s * 0.9, s * 0.1), QPointF(s * 0.35, s * 0.55));
      p.drawLine(QPointF(s * 0.9, s * 0.1), QPointF(s * 0.6, s * 0.75));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 200, 210));
      // The dish is drawn last so it covers the beams' start.
      p.drawEllipse(QPointF(s * 0.88, s * 0.12), s / 9, s / 9);
      break;
    }
    case Art::OkCheck: {
      QPainterPath check;
      check.moveTo(s * 0.12, s * 0.52);
      check.lineTo(s * 0.4, s * 0.8);
      check.lineTo(s * 0.9, s * 0.18);
      // Round caps and joins keep the thick stroke from showing sharp corners.
      p.setPen(QPen(QColor(30, 150, 50), s / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(check);
      break;
    }
    case Art::DownloadArrow: {
      p.setPen(QPen(QColor(40, 40, 40), s / 12));
      // The tray is a three-sided outline open at the top.
      p.drawPolyline(QPolygonF() << QPointF(s * 0.1, s * 0.6) << QPointF(s * 0.1, s * 0.9)
                                 << QPointF(s * 0.9, s * 0.9) << QPointF(s * 0.9, s * 0.6));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 120, 40));
      // Shaft from 0.05 to 0.4 of the side, then a head widening to 0.25 to 0.75 and ending at a
      // point at 0.75.
      p.drawPolygon(QPolygonF() << QPointF(s * 0.4, s * 0.05) << QPointF(s * 0.6, s * 0.05)
                                << QPointF(s * 0.6, s * 0.4) << QPointF(s * 0.75, s * 0.4)
                                << QPointF(s * 0.5, s * 0.75) << QPointF(s * 0.25, s * 0.4)
                                << QPointF(s * 0.4, s * 0.4));
      break;
    }
    case Art::InfoSign: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 100, 200));
      p.drawEllipse(QRectF(s * 0.05, s * 0.05, s * 0.9, s * 0.9));
      p.setBrush(Qt::white);
      // A white dot above a white bar form the letter "i" on the blue disc.
      p.drawEllipse(QPointF(s * 0.5, s * 0.28), s * 0.08, s * 0.08);
      p.drawRect(QRectF(s * 0.42, s * 0.42, s * 0.16, s * 0.38));
      break;
    }
  }
  return pixmap;
}

}  // namespace kx::ui
