// The snapshot job: its transitions, messages, the one-job lock and the start of a run.
#include "ui/snapshot_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/error.h"

namespace hushlog::ui::snapshot_job {
namespace {

// A job whose clock reads 100.5, 101.25, 102.0, ... on successive calls.
std::shared_ptr<SnapshotJob> pinned_job(std::function<void()> generate) {
  auto job = make_job(std::move(generate));
  auto tick = std::make_shared<double>(100.5);
  job->now = [tick] {
    double now = *tick;
    *tick += 0.75;
    return now;
  };
  return job;
}

TEST(SnapshotJob, StartsIdle) {
  auto job = make_job([] {});
  JobState state = copy_state(*job);
  EXPECT_EQ(state.status, "idle");
  EXPECT_EQ(state.message, "");
  EXPECT_FALSE(state.started_ts);
  EXPECT_FALSE(state.finished_ts);
  EXPECT_EQ(state_json(state).dump(),
            R"({"status":"idle","message":"","started_ts":null,"finished_ts":null})");
}

TEST(SnapshotJob, RecordsEachOutcome) {
  struct Case {
    std::function<void()> generate;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {[] {}, "success", "Snapshot saved."},
      {[] { throw Error("Engine run failed. See Data/logs/snapshot.log for details."); }, "error",
       "Snapshot failed. Engine run failed. See Data/logs/snapshot.log for details."},
      {[] { throw std::runtime_error(""); }, "error", "Snapshot failed. "},
      {[] { throw 42; }, "error", "Snapshot failed. "},
  };
  for (const Case& c : cases) {
    JobState seen_while_running;
    std::shared_ptr<SnapshotJob> job;
    job = pinned_job([&] {
      seen_while_running = copy_state(*job);
      c.generate();
    });
    _run_snapshot_job(*job);
    EXPECT_EQ(seen_while_running.status, "running");
    EXPECT_EQ(seen_while_running.message, "Generating a snapshot\u2026");
    EXPECT_EQ(seen_while_running.started_ts, 100.5);
    EXPECT_FALSE(seen_while_running.finished_ts);

    JobState after = copy_state(*job);
    EXPECT_EQ(after.status, c.status);
    EXPECT_EQ(after.message, c.message);
    EXPECT_EQ(after.started_ts, 100.5);
    EXPECT_EQ(after.finished_ts, 101.25);
    EXPECT_TRUE(job->job_lock.try_lock()) << "the lock is released on every way out";
    job->job_lock.unlock();
  }
}

TEST(SnapshotJob, ANewRunClearsTheFinishTime) {
  JobState seen;
  std::shared_ptr<SnapshotJob> job;
  job = pinned_job([&] { seen = copy_state(*job); });
  _run_snapshot_job(*job);
  _run_snapshot_job(*job);
  EXPECT_EQ(seen.started_ts, 102.0);
  EXPECT_FALSE(seen.finished_ts);
  EXPECT_EQ(copy_state(*job).finished_ts, 102.75);
}

TEST(SnapshotJob, AHeldLockLeavesTheRecordAlone) {
  int runs = 0;
  auto job = pinned_job([&] { ++runs; });
  std::lock_guard<std::mutex> held(job->job_lock);
  _run_snapshot_job(*job);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(copy_state(*job).status, "idle");
}

TEST(SnapshotJob, RunSnapshotReturnsAtOnceAndRunsOnce) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> runs{0};
  auto job = make_job([&, gate] {
    ++runs;
    gate.wait();
  });
  // Both starts come before the job can finish; the second finds it running or is turned
  // away by the lock.
  run_snapshot(job);
  run_snapshot(job);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (copy_state(*job).status != "running" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run_snapshot(job);
  // The second start's thread must meet the running job before it ends; nothing shows when it
  // has tried the lock and left, so it gets a moment that a real snapshot always gives it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  release.set_value();
  while (copy_state(*job).status == "running" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(copy_state(*job).status, "success");
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace hushlog::ui::snapshot_job
