#pragma once
// Questions to the file system that the window must not wait on for long: a FUSE volume that never answers, or a
// share whose server went away, keeps statfs, stat and readdir waiting for minutes, and the window's thread with
// them. Such a question is asked on a thread of its own and waited for at most a time limit; a call into the
// kernel cannot be cancelled, so a late thread is left to finish when it can, and its answer is dropped.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrin::ui {

// How long a drive, a folder's readiness or a folder's listing may take before the window gives up on it.
inline constexpr std::chrono::milliseconds kFileSystemAnswerLimit{400};

template <class T>
class PendingAnswer {
 public:
  // Starts ask on a thread of its own. ask must own what it uses (captured by value): it may outlive the caller.
  // then, when given, runs on that thread with the answer once it is in, whether or not anyone still waits.
  explicit PendingAnswer(std::function<T()> ask, std::function<void(const T&)> then = {})
      : state_(std::make_shared<State>()) {
    std::thread([state = state_, ask = std::move(ask), then = std::move(then)]() mutable {
      T answer = ask();
      {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->answer = answer;
        state->answered.notify_all();
      }
      if (then) then(answer);
    }).detach();
  }

  // The answer, waiting for it until deadline; nullopt when it has not come by then.
  std::optional<T> By(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->answered.wait_until(lock, deadline, [this] { return state_->answer.has_value(); });
    return state_->answer;
  }

  bool Answered() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->answer.has_value();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<T> answer;
  };
  std::shared_ptr<State> state_;
};

// ask's answer when it comes within limit, else nullopt.
template <class T>
std::optional<T> AskWithin(std::chrono::milliseconds limit, std::function<T()> ask) {
  return PendingAnswer<T>(std::move(ask)).By(std::chrono::steady_clock::now() + limit);
}

}  // namespace tavrin::ui
