// The colours the series take when the settings file holds none for them. Every colour reads on
// the chart's white: a strong hue (no yellow, no cyan, nothing pale) dark enough to stand at
// least kPaletteContrast to one against white. Neighbouring channels of a meter take far-apart
// colours, and each meter of a group of four a shade of its own (full, dark, muted, deep), so
// that channel c of two meters still differs. The lines stay solid and two pixels wide, the way
// hundreds of series are drawn fast.
#pragma once

#include <QColor>

namespace zerin {

constexpr int kPaletteHues = 24;
constexpr int kPaletteShades = 4;
// The least contrast of a palette colour against white (the ratio of relative luminances, as
// for graphics on a page: 3 and above reads).
constexpr double kPaletteContrast = 3.0;

// The colour of series `slot` (slot 24 m + c: channel c of meter m).
QColor seriesPaletteColour(int slot);

// Contrast of `c` against white: (1.05) / (its relative luminance + 0.05).
double contrastOnWhite(const QColor& c);

}  // namespace zerin
