#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS (default 20),
# one after the other, on a copy of its seed corpus, so the corpus in the tree only changes by
# hand. A target NAME is fuzz/NAME_fuzzer.cpp with its seeds in fuzz/corpus/NAME/ and its
# dictionary in fuzz/NAME.dict, or fuzz/hushlog.dict when it has none of its own.
# Usage: fuzz/run_fuzzers.sh [SECONDS [NAME...]]
set -euo pipefail

seconds="${1:-20}"
shift || true
targets=(manual_events driftmark pulsewell report_reader http_request)
if (($# > 0)); then targets=("$@"); fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHUSHLOG_FUZZ=ON -DHUSHLOG_BUILD_TESTS=OFF -DHUSHLOG_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

# UBSan only reports by default; a report must stop the run like any other crash.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()
for target in "${targets[@]}"; do
  work="$build/fuzz-runs/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  dict="$root/fuzz/$target.dict"
  [[ -f "$dict" ]] || dict="$root/fuzz/hushlog.dict"
  echo "== ${target}_fuzzer for ${seconds} s"
  if ! "$build/bin/${target}_fuzzer" "$work/corpus" -max_total_time="$seconds" \
      -dict="$dict" -max_len=8192 -timeout=30 \
      -artifact_prefix="$work/artifacts/" -print_final_stats=1; then
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "Fuzzing found failures in: ${failed[*]} (inputs under $build/fuzz-runs/*/artifacts)" >&2
  exit 1
fi
echo "All fuzzers ran clean."
