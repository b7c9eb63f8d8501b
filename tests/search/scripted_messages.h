#pragma once
// Message boxes answered by a script: each test says which messages it expects, in order, and how each question is
// answered. Any other message fails the test where it appears; an expected message that never came fails it at
// the end.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "search/messages.h"

namespace tavrin::fake {

class ScriptedMessages final : public MessageService {
 public:
  struct Shown {
    bool question;
    Text text;
  };

  ScriptedMessages& ExpectError(const Text& text) {
    script_.push_back({false, text, true});
    return *this;
  }
  ScriptedMessages& ExpectQuestion(const Text& text, bool answerOk) {
    script_.push_back({true, text, answerOk});
    return *this;
  }

  void Error(const Text& text) override { Take(false, text); }
  bool Question(const Text& text) override { return Take(true, text); }

  ~ScriptedMessages() override {
    for (const Step& step : script_) ADD_FAILURE() << "expected message never shown: " << ToUtf8(step.text);
  }

  std::vector<Shown> shown;

 private:
  struct Step {
    bool question;
    Text text;
    bool answer;
  };

  bool Take(bool question, const Text& text) {
    shown.push_back({question, text});
    if (script_.empty()) {
      ADD_FAILURE() << "unexpected " << (question ? "question: " : "message: ") << ToUtf8(text);
      return false;
    }
    const Step step = script_.front();
    script_.pop_front();
    EXPECT_EQ(step.question, question) << ToUtf8(text);
    EXPECT_EQ(ToUtf8(step.text), ToUtf8(text));
    return step.answer;
  }

  std::deque<Step> script_;
};

}  // namespace tavrin::fake
