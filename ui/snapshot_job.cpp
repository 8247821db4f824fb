/*
 * Runs the dashboard's snapshot on a detached thread and keeps the record that the pages read.
 * run_snapshot only checks the record and starts the thread. _run_snapshot_job then takes the job
 * lock without waiting, marks the record running, runs the snapshot with no record lock held, and
 * finally stores the outcome. The thread captures the shared pointer, so the job outlives the
 * request that started it.
 */
#include "ui/snapshot_job.h"

#include <chrono>
#include <exception>
#include <thread>

namespace hushlog::ui::snapshot_job {

namespace {

double posix_now() {
  using namespace std::chrono;
  // Seconds since the system clock's epoch, keeping the fraction below one second.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<SnapshotJob> make_job(std::function<void()> generate_snapshot) {
  auto job = std::make_shared<SnapshotJob>();
  job->generate_snapshot = std::move(generate_snapshot);
  job->now = posix_now;
  return job;
}

JobState copy_state(SnapshotJob& job) {
  std::lock_guard<std::mutex> lock(job.record_mutex);
  return job.record;
}

Json state_json(const JobState& state) {
  Json out = Json::object();
  out["status"] = state.status;
  out["message"] = state.message;
  out["started_ts"] = state.started_ts ? Json(*state.started_ts) : Json(nullptr);
  out["finished_ts"] = state.finished_ts ? Json(*state.finished_ts) : Json(nullptr);
  return out;
}

void run_snapshot(const std::shared_ptr<SnapshotJob>& job) {
  // A quick look at a copy of the record, taken without the job lock.
  if (copy_state(*job).status == "running") return;
  // The check above and the job's own switch to "running" are two steps; two requests close
  // together may both get here, and the job lock turns the later thread away.
  std::thread([job] { _run_snapshot_job(*job); }).detach();
}

void _run_snapshot_job(SnapshotJob& job) {
  // try_to_lock makes a second concurrent run return at once instead of queueing behind the first.
  std::unique_lock<std::mutex> running(job.job_lock, std::try_to_lock);
  if (!running.owns_lock()) return;
  {
    std::lock_guard<std::mutex> lock(job.record_mutex);
    job.record = JobState{"running", RUNNING_MESSAGE, job.now(), std::nullopt};
  }
  std::string failure;
  bool failed = false;
  try {
    job.generate_snapshot();
  } catch (const std::exception& error) {
    failed = true;
    failure = error.what();
  } catch (...) {
    failed = true;
  }
  std::lock_guard<std::mutex> lock(job.record_mutex);
  // started_ts keeps the value set when the run began; only the outcome fields change here.
  job.record.status = failed ? "error" : "success";
  job.record.message = failed ? FAILURE_PREFIX + failure : SUCCESS_MESSAGE;
  job.record.finished_ts = job.now();
}

}  // namespace hushlog::ui::snapshot_job
