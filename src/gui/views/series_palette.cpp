#include "gui/views/series_palette.h"

namespace zerin {

QColor seriesPaletteColour(int slot) {
  if (slot < 0) slot = 0;
  const int channel = slot % kPaletteHues;
  const int shade = (slot / kPaletteHues) % kPaletteShades;
  // Stepping 7 of 24 hue steps (105 degrees) from channel to channel visits every hue once.
  const int hue = (channel * 7 % kPaletteHues) * 360 / kPaletteHues;
  // Alternate channels are a little darker and less saturated, which parts the close hues of
  // yellow and green further.
  const bool odd = channel % 2 == 1;
  int saturation = odd ? 200 : 255;
  int value = odd ? 170 : 220;
  switch (shade) {
    case 1:  // dark
      value = value * 2 / 3;
      break;
    case 2:  // light
      saturation = saturation / 2;
      break;
    case 3:  // deep
      value = value * 4 / 5;
      saturation = saturation * 3 / 4;
      break;
    default:
      break;
  }
  // As eight-bit red, green and blue, the way the settings file keeps it.
  const QColor rgb = QColor::fromHsv(hue, saturation, value).toRgb();
  return QColor(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace zerin
