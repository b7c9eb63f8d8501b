#include "sheet_events.h"

#include "engine/xml/xml_parse.h"
#include "engine/xml/xml_tags.h"
#include "ooxml_text.h"

namespace tavrin::engine {

using xml::Is;

namespace {

// Attribute names without a prefix arrive bare from the namespace-aware parser.
bool NameIs(const char* name, char c) { return name[0] == c && name[1] == '\0'; }

}  // namespace

void SheetEvents::StartElement(const XmlName& name, const char** attrs) {
  ++depth_;
  const std::string_view local = name.local;
  if (sheetDataDepth_ == 0) {
    if (local == "sheetData" && depth_ == 2) {
      sheetDataDepth_ = depth_;
      if (direct_ != nullptr) direct_->depth = static_cast<size_t>(depth_);
    }
    return;
  }
  const int level = depth_ - sheetDataDepth_;
  if (level == 1) {
    if (Is(local, "row")) {
      bool numbered = false;
      std::string_view r;
      for (const char** a = attrs; a[0] != nullptr; a += 2) {
        if (NameIs(a[0], 'r')) {
          r = a[1];
          numbered = true;
        }
      }
      cells_.StartRow(numbered, r);
      if (paths_ != nullptr) ++paths_->rowsByEvents;
    }
  } else if (level == 2) {
    if (Is(local, "c")) {
      CellStart tag;
      for (const char** a = attrs; a[0] != nullptr; a += 2) tag.Take(a[0], a[1]);
      cells_.StartCell(tag);
      hasValue_ = false;
      hasInline_ = false;
    }
  } else if (level == 3) {
    if (Is(local, "v")) {
      collect_ = Collect::Value;
      hasValue_ = true;
      value_.clear();
    } else if (Is(local, "f") && cells_.KeepsFormulas()) {
      collect_ = Collect::Formula;
      formula_.clear();
      formulaTag_ = FormulaTag{};
      for (const char** a = attrs; a[0] != nullptr; a += 2) formulaTag_.Take(a[0], a[1]);
    } else if (Is(local, "is")) {
      inInline_ = true;
      hasInline_ = true;
      inline_.clear();
    }
  } else if (inInline_) {
    // <is><t> or <is><r><t>; the <t> of a phonetic run <rPh> is left out.
    if (Is(local, "rPh")) {
      inPhonetic_ = true;
    } else if (Is(local, "t") && !inPhonetic_) {
      collect_ = Collect::Inline;
    }
  }
}

void SheetEvents::EndElement(const XmlName& name) {
  const int level = depth_ - sheetDataDepth_;
  --depth_;
  if (sheetDataDepth_ == 0) return;
  if (level == 0) {
    Stop();
    return;
  }
  if (level == 2) {
    if (name.local == "c") {
      if (cells_.UsesInlineText(hasValue_, hasInline_)) {
        inline16_.clear();
        AppendOoxmlText(inline16_, inline_);
      }
      cells_.EndCell(hasValue_, value_, hasInline_, inline16_);
    }
  } else if (level == 3) {
    if (collect_ == Collect::Formula) cells_.SetFormula(formula_, formulaTag_);
    collect_ = Collect::None;
    inInline_ = false;
  } else if (inInline_) {
    if (name.local == "rPh") inPhonetic_ = false;
    collect_ = Collect::None;
  }
}

void SheetEvents::CharacterData(std::string_view data) {
  if (collect_ == Collect::Value) {
    value_.append(data);
  } else if (collect_ == Collect::Inline) {
    inline_.append(data);
  } else if (collect_ == Collect::Formula) {
    formula_.append(data);
  }
}

}  // namespace tavrin::engine
