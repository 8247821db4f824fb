/*
 * Reads the two text forms in which the system reports the boot time: the ISO 8601 round-trip form
 * and the fixed YYYYMMDDHHMMSS form. Both parsers read fields through a Cursor and check only
 * shapes while reading. Calendar and clock ranges are checked after the whole text has been read.
 * boot_time_from_query and boot_time_through_shell run their commands and hand the output to these
 * parsers, turning any failure into no value.
 */
#include <cstddef>
#include <exception>

#include "platform/boot_time.h"

namespace platform {
namespace {

// Reads text left to right; every read either consumes what it asked for or fails.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool peek_digit() const {
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }
  bool take(char c) {
    if (!peek_is(c)) return false;
    ++pos_;
    return true;
  }
  // Does no bounds check; callers call peek_is or peek_digit first.
  char next() { return text_[pos_++]; }

  // Reads exactly `count` decimal digits into `value`.
  bool digits(std::size_t count, int& value) {
    // The length is checked before any digit is read, so a failed read consumes nothing and leaves
    // `value` unchanged. Example: digits(4, year) on "2025-" sets 2025 and moves four places.
    if (text_.size() - pos_ < count) return false;
    int result = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      result = result * 10 + (c - '0');
    }
    pos_ += count;
    value = result;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool valid_clock(int hour, int minute, int second) {
  // Values are never negative because they come from digits. A leap second (60) is refused.
  return hour < 24 && minute < 60 && second < 60;
}

// year_month_day::ok rejects month 0 and days beyond the month's length. Example: 2023-02-29 fails
// and 2024-02-29 passes. Year 0 is refused before that.
std::optional<std::chrono::year_month_day> calendar_day(int year, int month, int day) {
  if (year < 1) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year{year},
                                   std::chrono::month{static_cast<unsigned>(month)},
                                   std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

// Reads "Z", ±HH:MM, ±HH:MM:SS or ±HHMM into seconds east of UTC.
bool read_offset(Cursor& in, int& offset_seconds) {
  if (in.take('Z') || in.take('z')) {
    offset_seconds = 0;
    return true;
  }
  if (!in.peek_is('+') && !in.peek_is('-')) return false;
  int sign = in.next() == '-' ? -1 : 1;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (!in.digits(2, hours)) return false;
  if (in.take(':')) {
    if (!in.digits(2, minutes)) return false;
    if (in.take(':') && !in.digits(2, seconds)) return false;
  } else if (!in.digits(2, minutes)) {
    return false;
  }
  if (!valid_clock(hours, minutes, seconds)) return false;
  // Example: "+02:00" gives 7200 and "-0530" gives -19800.
  offset_seconds = sign * (hours * 3600 + minutes * 60 + seconds);
  return true;
}

}  // namespace

std::optional<BootTime> boot_time_from_query(const QueryRunner& run) {
  auto output = query_output(run, BOOT_TIME_QUERY);
  if (!output) return std::nullopt;
  return parse_iso_boot_time(*output);
}

std::optional<LocalDateTime> boot_time_through_shell(const ShellExec& exec) {
  // Catches any std::exception from `exec` so that the function never throws.
  try {
    auto output = exec(SHELL_BOOT_TIME_COMMAND);
    if (!output) return std::nullopt;
    return parse_windows_datetime(trim_ascii_space(*output));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<BootTime> parse_iso_boot_time(std::string_view text) {
  Cursor in(text);
  int year = 0;
  int month = 0;
  int day = 0;
  if (!in.digits(4, year) || !in.take('-') || !in.digits(2, month) || !in.take('-') ||
      !in.digits(2, day)) {
    return std::nullopt;
  }
  if (!in.take('T') && !in.take('t') && !in.take(' ')) return std::nullopt;
  BootTime boot;
  if (!in.digits(2, boot.local.hour) || !in.take(':') || !in.digits(2, boot.local.minute)) {
    return std::nullopt;
  }
  if (in.take(':')) {
    if (!in.digits(2, boot.local.second)) return std::nullopt;
    if (in.take('.') || in.take(',')) {
      // A separator with no digits after it is refused.
      if (!in.peek_digit()) return std::nullopt;
      // The system prints ticks (seven digits); anything finer than a microsecond is dropped.
      int scale = 100000;
      while (in.peek_digit()) {
        int digit = in.next() - '0';
        // Example: ".1234567" gives 123456. The seventh digit is read with scale 0 and adds
        // nothing, and each further digit adds nothing too.
        boot.local.microsecond += digit * scale;
        scale /= 10;
      }
    }
  }
  if (!in.at_end()) {
    int offset = 0;
    // The offset must end the text; any characters after it make the whole parse fail.
    if (!read_offset(in, offset) || !in.at_end()) return std::nullopt;
    boot.utc_offset_seconds = offset;
  }
  auto date = calendar_day(year, month, day);
  if (!date || !valid_clock(boot.local.hour, boot.local.minute, boot.local.second)) {
    return std::nullopt;
  }
  boot.local.date = *date;
  return boot;
}

std::optional<LocalDateTime> parse_windows_datetime(std::string_view text) {
  if (text.size() < 14) return std::nullopt;
  // Only the first 14 characters are read. Example: "20250303081542.123456+060" gives 2025-03-03
  // 08:15:42, and everything after it is ignored.
  Cursor in(text.substr(0, 14));
  int year = 0;
  int month = 0;
  int day = 0;
  LocalDateTime moment;
  if (!in.digits(4, year) || !in.digits(2, month) || !in.digits(2, day) ||
      !in.digits(2, moment.hour) || !in.digits(2, moment.minute) || !in.digits(2, moment.second)) {
    return std::nullopt;
  }
  auto date = calendar_day(year, month, day);
  if (!date || !valid_clock(moment.hour, moment.minute, moment.second)) return std::nullopt;
  moment.date = *date;
  return moment;
}

}  // namespace platform
