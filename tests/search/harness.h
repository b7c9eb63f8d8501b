#pragma once
// One search's world for a test: the application double, the scripted window and messages, fresh module state
// and a sink that records each hit as "SHEET!$C$R TEXT".
#include <string>
#include <vector>

#include "fake_window.h"
#include "fake_xl.h"
#include "scripted_messages.h"
#include "search/book_search.h"
#include "search/search_run.h"

namespace tavrin::fake {

class RecordingSink final : public HitSink {
 public:
  explicit RecordingSink(ModuleState& state) : state_(state) {}
  void AddHit(TextView text, int32_t column, int32_t row, const Text& sheet) override {
    hits.push_back(Narrow(sheet) + "!" + Narrow(AbsoluteAddress(row, column)) + " " + Narrow(Text(text)));
    targets.push_back(Narrow(state_.gTarget));
    ++state_.gHit;
  }
  void Clear() override {
    hits.clear();
    targets.clear();
    ++clears;
  }
  std::vector<std::string> hits;
  std::vector<std::string> targets;  // gTarget at each hit
  int clears = 0;

 private:
  ModuleState& state_;
};

struct Harness {
  Factory factory;
  Window window;
  ScriptedMessages messages;
  ModuleState state;
  RecordingSink sink{state};
  Clock clock;
  SearchContext ctx{factory, window, messages, state, sink};

  Harness() {
    window.state = &state;
    window.clock = &clock;
  }
  void Search(const Text& path) { BookSearch(path, ctx); }
  void Run() { Command2Click(ctx, clock); }
};

}  // namespace tavrin::fake
