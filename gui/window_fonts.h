#pragma once
// The fonts and units of the program's windows. The design names "ＭＳ Ｐゴシック", which Linux desktops do not have
// and fontconfig does not map, so each font is a list: the design's name first, then proportional Japanese gothics
// that Debian ships.
#include <QFont>

namespace tavrin::ui {

// The design measures in twips; at 96 DPI a pixel is 15 of them, and Qt scales pixels on denser screens.
constexpr int PixelsOfTwips(int twips) { return (twips + 7) / 15; }

// 9 points, proportional: captions, boxes, the detail labels.
QFont WindowFont();

// 9 points, half-width characters half as wide as full-width ones: the result rows are padded to a byte width and
// line up only in such a font.
QFont AlignedRowFont();

}  // namespace tavrin::ui
