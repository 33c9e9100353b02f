// The colours the series take when the settings file holds none for them: one of 24 hues per
// channel of a meter, in an order that puts far-apart hues on neighbouring channels, and a
// shade per meter (full, dark, light, deep), repeating every four meters. The lines stay solid
// and two pixels wide, the way hundreds of series are drawn fast.
#pragma once

#include <QColor>

namespace zerin {

constexpr int kPaletteHues = 24;
constexpr int kPaletteShades = 4;

// The colour of series `slot` (slot 24 m + c: channel c of meter m).
QColor seriesPaletteColour(int slot);

}  // namespace zerin
