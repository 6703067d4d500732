#pragma once
// The pictures of the common windows, drawn by the library itself: the logo,
// the news window's icons and the wait window's animation frames.

#include <QPixmap>

namespace kx::ui {

enum class Art {
  Logo,            // a globe circled by an orbit
  BulbLit,         // a lit light bulb
  BulbUnlit,       // an unlit light bulb
  InfoBubble,      // an information bubble
  InfoBubblePale,  // a paler information bubble
  Satellite,       // a satellite
  GlobeBeams,      // a globe with satellite beams
  OkCheck,         // a green check mark
  DownloadArrow,   // an arrow into a tray
  InfoSign,        // a small information sign
};

QPixmap artwork(Art which, int size);

}  // namespace kx::ui
