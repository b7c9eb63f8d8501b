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
  struct List {
    Text heading;
    std::vector<FileFailure> failures;
  };

  ScriptedMessages& ExpectError(const Text& text) {
    script_.push_back({false, text, true});
    return *this;
  }
  ScriptedMessages& ExpectQuestion(const Text& text, bool answerOk) {
    script_.push_back({true, text, answerOk});
    return *this;
  }
  // A file's failure box, answered with the check box ticked ("show no more") or not.
  ScriptedMessages& ExpectFileError(const Text& text, bool showNoMore) {
    script_.push_back({false, text, showNoMore, true});
    return *this;
  }

  void Error(const Text& text) override { Take(false, text); }
  bool Question(const Text& text) override { return Take(true, text); }
  bool FileError(const Text& text) override { return Take(false, text, true); }
  void FileErrors(const Text& heading, const std::vector<FileFailure>& failures) override {
    lists.push_back({heading, failures});
  }

  ~ScriptedMessages() override {
    for (const Step& step : script_) ADD_FAILURE() << "expected message never shown: " << ToUtf8(step.text);
  }

  std::vector<Shown> shown;
  std::vector<List> lists;  // every list of failures shown at a run's end

 private:
  struct Step {
    bool question;
    Text text;
    bool answer;
    bool fileBox = false;
  };

  bool Take(bool question, const Text& text, bool fileBox = false) {
    shown.push_back({question, text});
    if (script_.empty()) {
      ADD_FAILURE() << "unexpected " << (question ? "question: " : "message: ") << ToUtf8(text);
      return false;
    }
    const Step step = script_.front();
    script_.pop_front();
    EXPECT_EQ(step.question, question) << ToUtf8(text);
    EXPECT_EQ(step.fileBox, fileBox) << (fileBox ? "a file's box where a plain message was expected: "
                                                 : "a plain message where a file's box was expected: ")
                                     << ToUtf8(text);
    EXPECT_EQ(ToUtf8(step.text), ToUtf8(text));
    return step.answer;
  }

  std::deque<Step> script_;
};

}  // namespace tavrin::fake
