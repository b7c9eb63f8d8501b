/*
 * Builds each font afresh per call, from families Qt tries in the order listed.
 */
#include "window_fonts.h"

#include <QStringList>

namespace tavrin::ui {

QFont WindowFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  font.setPointSize(9);
  return font;
}

QFont AlignedRowFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")});
  font.setPointSize(9);
  // If none of the three families is installed, this steers Qt's substitute towards a fixed-pitch
  // font.
  font.setStyleHint(QFont::Monospace);
  return font;
}

}  // namespace tavrin::ui
