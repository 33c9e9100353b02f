#include "gui/views/series_palette.h"

#include <cmath>

namespace zerin {

namespace {

// A hue per channel of a meter, in degrees, and whether it is taken dark: picked one after the
// other as far as possible (in red, green and blue) from those before, so that neighbouring
// channels differ most. Yellow (about 45..75) and cyan (about 165..200) are left out, being too
// light at any strength a line needs.
struct ChannelHue {
  int hue;
  bool dark;
};
constexpr ChannelHue kChannelHues[kPaletteHues] = {
    {0, false},   {205, false}, {95, false},  {270, true},  {295, false}, {160, true},
    {30, true},   {245, false}, {330, true},  {35, false},  {325, false}, {220, true},
    {160, false}, {100, true},  {270, false}, {125, false}, {225, false}, {300, true},
    {0, true},    {20, false},  {310, false}, {340, false}, {245, true},  {130, true}};

double linear(int channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

double contrastOnWhite(const QColor& c) {
  const double l =
      0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
  return 1.05 / (l + 0.05);
}

QColor seriesPaletteColour(int slot) {
  if (slot < 0) slot = 0;
  const ChannelHue& h = kChannelHues[slot % kPaletteHues];
  const int shade = (slot / kPaletteHues) % kPaletteShades;
  // The meter's shade: full, dark, muted, deep.
  constexpr int kSaturation[kPaletteShades] = {255, 255, 170, 215};
  constexpr double kValue[kPaletteShades] = {1.0, 0.62, 0.86, 0.76};
  const int saturation = kSaturation[shade];
  // The strongest value that reads on white (green and orange need the most darkening) ...
  int strongest = 235;
  while (strongest > 40 &&
         contrastOnWhite(QColor::fromHsv(h.hue, saturation, strongest)) < kPaletteContrast)
    strongest -= 5;
  // ... taken dark for some channels, and in the meter's shade.
  double value = strongest * kValue[shade];
  if (h.dark) value *= 0.6;
  const QColor rgb = QColor::fromHsv(h.hue, saturation, static_cast<int>(value)).toRgb();
  // As eight-bit red, green and blue, the way the settings file keeps it.
  return QColor(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace zerin
