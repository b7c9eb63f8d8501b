// The workers' queue: a job is held by one worker at a time, comes back when its worker's lease runs out, is
// written once (by the worker that holds it), and a job queued again while held is done again; one crawler at a
// time.
#include "engine/pgindex/pg_jobs.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/pgindex/pg_schema.h"
#include "support/pg_test_database.h"

namespace tavrin::pgindex {
namespace {

class PgJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVRIN_REQUIRE_PG();
    database_.emplace();
    a_.emplace(database_->Uri());
    b_.emplace(database_->Uri());
    Migrate(*a_);
  }
  std::optional<testing::PgTestDatabase> database_;
  std::optional<PgConnection> a_, b_;
};

std::vector<std::string> PathsOf(const std::vector<Job>& jobs) {
  std::vector<std::string> out;
  for (const Job& j : jobs) out.push_back(j.path);
  return out;
}

TEST_F(PgJobsTest, EachJobIsHeldByOneWorker) {
  EXPECT_EQ(QueueJobs(*a_, {"/s/1", "/s/2", "/s/3"}), 3u);
  EXPECT_EQ(QueueJobs(*a_, {"/s/1"}), 0u);  // waiting already
  // Two workers claiming inside open transactions at once: SKIP LOCKED gives them different jobs.
  PgTransaction ta(*a_), tb(*b_);
  auto first = ClaimJobs(*a_, "wa", 60, 2);
  auto second = ClaimJobs(*b_, "wb", 60, 2);
  ta.Commit();
  tb.Commit();
  EXPECT_EQ(PathsOf(first), (std::vector<std::string>{"/s/1", "/s/2"}));
  EXPECT_EQ(PathsOf(second), (std::vector<std::string>{"/s/3"}));
  EXPECT_TRUE(ClaimJobs(*a_, "wa", 60, 2).empty());
  QueueCounts counts = CountJobs(*a_);
  EXPECT_EQ(counts.waiting, 0);
  EXPECT_EQ(counts.leased, 3);
}

TEST_F(PgJobsTest, ALeaseThatRunsOutGivesTheJobToAnotherWorkerAndTheFirstWritesNothing) {
  QueueJobs(*a_, {"/s/1"});
  ASSERT_EQ(ClaimJobs(*a_, "dead", 1, 1).size(), 1u);
  EXPECT_TRUE(ClaimJobs(*b_, "alive", 60, 1).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(RenewLeases(*a_, "dead", 1), 0u);  // too late: the lease ran out
  auto taken = ClaimJobs(*b_, "alive", 60, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].attempts, 2);
  {
    PgTransaction t(*a_);
    EXPECT_FALSE(FinishJob(*a_, "dead", "/s/1"));
  }
  PgTransaction t(*b_);
  EXPECT_TRUE(FinishJob(*b_, "alive", "/s/1"));
  t.Commit();
  EXPECT_EQ(CountJobs(*a_).waiting + CountJobs(*a_).leased, 0);
}

TEST_F(PgJobsTest, AJobQueuedAgainWhileHeldIsDoneAgain) {
  QueueJobs(*a_, {"/s/1"});
  ASSERT_EQ(ClaimJobs(*a_, "w", 60, 1).size(), 1u);
  EXPECT_EQ(QueueJobs(*b_, {"/s/1"}), 1u);  // the file changed while the worker read it
  {
    PgTransaction t(*a_);
    EXPECT_TRUE(FinishJob(*a_, "w", "/s/1"));
    t.Commit();
  }
  auto again = ClaimJobs(*b_, "w2", 60, 1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].path, "/s/1");
}

TEST_F(PgJobsTest, OneCrawlerAtATime) {
  auto first = std::make_unique<CrawlLock>(*a_);
  ASSERT_TRUE(first->TryAcquire());
  CrawlLock second(*b_);
  EXPECT_FALSE(second.TryAcquire());
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    second.Acquire();
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(got);
  first.reset();
  waiter.join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace tavrin::pgindex
