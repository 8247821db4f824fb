// The dashboard's snapshot job: one background run at a time, and the state the pages read.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hushlog/json.h"

namespace hushlog::ui::snapshot_job {

inline constexpr const char* RUNNING_MESSAGE = "Generating a snapshot\u2026";
inline constexpr const char* SUCCESS_MESSAGE = "Snapshot saved.";
inline constexpr const char* FAILURE_PREFIX = "Snapshot failed. ";

// The job state record; times are POSIX seconds with a fraction.
struct JobState {
  std::string status = "idle";  // "idle", "running", "success" or "error"
  std::string message;
  std::optional<double> started_ts;
  std::optional<double> finished_ts;
};

// The record with its mutex, the one-job lock and the snapshot to run. Shared with the job's
// thread, which may outlive every request.
struct SnapshotJob {
  std::function<void()> generate_snapshot;
  std::function<double()> now;  // the current POSIX time; tests pin it

  std::mutex record_mutex;  // guards `record` only, never held during a snapshot
  JobState record;
  std::mutex job_lock;  // held by the running job; only ever tried
};

// Returns a job that runs `generate_snapshot`, in the start state: idle, lock free.
std::shared_ptr<SnapshotJob> make_job(std::function<void()> generate_snapshot);

// Returns a consistent copy of the record, taken under its mutex.
JobState copy_state(SnapshotJob& job);

// Returns the record as an object with the keys status, message, started_ts and finished_ts
// (null for an absent time).
Json state_json(const JobState& state);

// Starts the job on a detached background thread unless the record says one is running, and
// returns at once. Throws std::system_error when no thread can be started.
void run_snapshot(const std::shared_ptr<SnapshotJob>& job);

// The job itself: unless another run holds the lock, marks the record running, runs the
// snapshot and records its outcome. Never throws; the lock is released on every way out.
void _run_snapshot_job(SnapshotJob& job);

}  // namespace hushlog::ui::snapshot_job
