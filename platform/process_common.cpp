/*
 * Runs the system's queries under the shared time limit and reduces their results to trimmed
 * standard output, with every failure mapped to no value.
 */
#include <exception>

#include "platform/process.h"

namespace platform {

ProcessResult run_query(const std::vector<std::string>& arguments) {
  return run_process(arguments, QUERY_TIME_LIMIT);
}

std::optional<std::string> query_output(const QueryRunner& run,
                                        const std::vector<std::string>& arguments) {
  try {
    ProcessResult result = run(arguments);
    // exit_status compares with 0 as an optional: a child ended by a signal holds no status, which
    // is unequal to 0, so it fails too.
    if (result.timed_out || result.exit_status != 0) return std::nullopt;
    return std::string(trim_ascii_space(result.standard_output));
  } catch (const std::exception&) {
    // A query program that is not there leaves the measure unknown, which callers stay quiet on.
    return std::nullopt;
  }
}

std::string_view trim_ascii_space(std::string_view text) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform
