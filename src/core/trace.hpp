#pragma once
// The run's trace: JSON Lines, one event per line, each stamped with "t"
// (the latest retrace that has begun) and "ms" (milliseconds on the run's
// clock). Disabled when no file is given; then every call is a no-op.
// Each line is written whole or not at all: after the first write that
// fails, what was written of that line is taken back where the file
// allows it, the trace stops, and written() says why.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zed {

class RetraceClock;

class Trace {
 public:
  Trace() = default;
  // out may be null (no trace). The trace does not own out.
  Trace(std::FILE* out, const RetraceClock* clock) : out_(out), clock_(clock) {}

  void scene(int n, std::string_view name);
  void order(unsigned order, unsigned row);
  void music(std::string_view what);
  void print(std::string_view utf8_text);
  void wait_abandoned(std::string_view wait, unsigned awaited_order, unsigned order);
  void frame(std::uint32_t crc);
  void exit(int code);
  // Any other event: fields is the JSON text after "ev" (e.g. ,"x":1).
  void event(std::string_view ev, std::string_view fields = {});

  static std::string json_string(std::string_view utf8);

  // Succeeds while every line went out; else says why the first write
  // that failed did not, in the system's words ("No space left on device").
  [[nodiscard]] Result<> written() const;

 private:
  void write_line(const std::string& line);
  std::string line_;  // the line being written, kept for its capacity

  std::FILE* out_ = nullptr;
  const RetraceClock* clock_ = nullptr;
  int write_error_ = 0;
};

}  // namespace zed
