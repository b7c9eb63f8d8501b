#pragma once
// A message service for tests that records every message and question in the order shown and answers questions
// from a queue the test fills beforehand. A question with no answer queued fails the test (it would have blocked
// a real user), and so does an answer left over at the end (the question the test expected never came).
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "search/messages.h"

namespace tavrin::testing {

class RecordingMessages final : public MessageService {
 public:
  struct Shown {
    bool question;
    Text text;
  };

  ~RecordingMessages() override {
    if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " queued answer(s) never asked for";
  }

  // Queues the answer to the next question: true for OK, false for Cancel.
  RecordingMessages& Answer(bool ok) {
    answers_.push_back(ok);
    return *this;
  }

  void Error(const Text& text) override {
    errors.push_back(text);
    shown.push_back({false, text});
  }

  bool Question(const Text& text) override {
    questions.push_back(text);
    shown.push_back({true, text});
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected question: " << ToUtf8(text);
      return false;  // Cancel: the safe answer, so the code under test stops rather than goes on
    }
    const bool ok = answers_.front();
    answers_.pop_front();
    return ok;
  }

  void Clear() {
    errors.clear();
    questions.clear();
    shown.clear();
  }

  std::vector<Text> errors;
  std::vector<Text> questions;
  std::vector<Shown> shown;

 private:
  std::deque<bool> answers_;
};

}  // namespace tavrin::testing
