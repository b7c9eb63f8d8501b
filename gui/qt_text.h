#pragma once
// The program's text is UTF-16 throughout, as QString is: the two convert without loss or work.
#include <QString>

#include "base/text.h"

namespace tavrin::ui {

inline QString ToQString(const Text& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text ToText(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace tavrin::ui
