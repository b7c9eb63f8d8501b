#pragma once
// The window as the search sees it, scripted by a test: controls are plain fields, and every status text, enable
// and focus change is recorded. Hooks let a test act "while events are processed", as a user would.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/module_state.h"
#include "search/search_run.h"
#include "search/search_window.h"

namespace tavrin::fake {

struct Entry {
  Text name;
  bool selected = false;
};

class Clock final : public TickClock {
 public:
  uint32_t now = 0;
  uint32_t Milliseconds() override { return now; }
};

class Window final : public SearchWindow {
 public:
  std::map<TextBox, Text> texts{
      {TextBox::txtKensakuMoji, u"key"}, {TextBox::txtFstCol, u"A"}, {TextBox::txtEndCol, u"IV"}};
  std::set<Hantei> hantei;  // the matching options that are checked
  bool selFdr = false, houkoku = false;
  std::vector<Entry> files;
  Text folder = u"/data";
  std::vector<Entry> sheets;

  std::vector<Text> label7;         // every text Label7 received, in order
  std::vector<std::string> events;  // "Refresh", "Command2 off/on", "Focus List1", "ClearDetail", ...
  bool command2 = true;
  std::string focus;
  int doEvents = 0;
  std::function<void()> onDoEvents;       // runs inside every DoEvents
  std::function<void(int)> onWaitEvents;  // runs inside every WaitEvents, with the span asked for
  ModuleState* state = nullptr;           // set: writing txtTfile copies the text into gTarget, as the window does
  Clock* clock = nullptr;                 // set: WaitEvents advances it by the span asked for

  Text GetText(TextBox box) override { return texts[box]; }
  void SetText(TextBox box, const Text& text) override {
    texts[box] = text;
    if (box == TextBox::txtTfile && state) state->gTarget = text;
  }
  bool chkHantei(Hantei option) override { return hantei.count(option) > 0; }
  bool Checked(CheckBox box) override { return box == CheckBox::chkSelFdr ? selFdr : houkoku; }

  int File1ListCount() override { return static_cast<int>(files.size()); }
  Text File1List(int i) override { return files.at(i).name; }
  bool File1Selected(int i) override { return files.at(i).selected; }
  Text File1Path() override { return folder; }

  int List3ListCount() override { return static_cast<int>(sheets.size()); }
  Text List3List(int i) override { return sheets.at(i).name; }
  bool List3Selected(int i) override { return sheets.at(i).selected; }

  void SetLabel7(const Text& text) override { label7.push_back(text); }
  void Refresh() override { events.push_back("Refresh"); }
  void SetCommand2Enabled(bool on) override {
    command2 = on;
    events.push_back(on ? "Command2 on" : "Command2 off");
  }
  void FocusList1() override { focus = "List1"; }
  void FocusTxtKensakuMoji() override { focus = "txtKensakuMoji"; }
  void ClearDetail() override { events.push_back("ClearDetail"); }

  void DoEvents() override {
    ++doEvents;
    if (onDoEvents) onDoEvents();
  }
  void WaitEvents(int ms) override {
    ++doEvents;
    if (onWaitEvents) onWaitEvents(ms);
    if (clock) clock->now += static_cast<uint32_t>(ms);
  }

  Text Status() const { return label7.empty() ? Text() : label7.back(); }
};

}  // namespace tavrin::fake
