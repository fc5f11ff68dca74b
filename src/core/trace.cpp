#include "core/trace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/retrace_clock.hpp"

namespace zed {

std::string Trace::json_string(std::string_view utf8) {
  std::string s = "\"";
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          s += buf;
        } else {
          s += c;
        }
    }
  }
  s += '"';
  return s;
}

Result<> Trace::written() const {
  if (write_error_ == 0) return {};
  return Failure{std::strerror(write_error_)};
}

void Trace::event(std::string_view ev, std::string_view fields) {
  if (out_ == nullptr || write_error_ != 0) return;
  const std::uint64_t t = clock_ != nullptr ? clock_->retrace() : 0;
  const double ms = clock_ != nullptr ? clock_->ms() : 0.0;
  // Numbers by to_chars, into a line kept from one event to the next: a
  // frame trace writes some 8,300 of them in a headless run.
  char number[24];
  line_.assign("{\"t\":");
  line_.append(number, std::to_chars(number, number + sizeof number, t).ptr);
  line_.append(",\"ms\":");
  line_.append(number, std::to_chars(number, number + sizeof number, static_cast<long long>(std::floor(ms))).ptr);
  line_.append(",\"ev\":\"").append(ev).append("\"").append(fields).append("}\n");
  write_line(line_);
}

void Trace::write_line(const std::string& line) {
  const int fd = ::fileno(out_);
  if (fd < 0) {
    // A stream without a descriptor (in memory): its writes do not fail halfway.
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) write_error_ = EIO;
    return;
  }
  // Straight to the descriptor, so that nothing of a failed line waits in
  // a buffer to be written later; on a regular file, a line cut short by
  // a full disk is cut off again.
  // Where the line began is asked only then, back from where its part
  // ended (one system call less for every line of a frame trace).
  std::fflush(out_);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error_ = n < 0 ? errno : EIO;
      const off_t end = done > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
      const off_t start = end - static_cast<off_t>(done);
      if (end >= 0 && start >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, start) == 0) ::lseek(fd, start, SEEK_SET);
      }
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void Trace::scene(int n, std::string_view name) {
  event("scene", ",\"n\":" + std::to_string(n) + ",\"name\":" + json_string(name));
}

void Trace::order(unsigned order, unsigned row) {
  event("order", ",\"order\":" + std::to_string(order) + ",\"row\":" + std::to_string(row));
}

void Trace::music(std::string_view what) { event("music", ",\"what\":" + json_string(what)); }

void Trace::print(std::string_view utf8_text) { event("print", ",\"text\":" + json_string(utf8_text)); }

void Trace::wait_abandoned(std::string_view wait, unsigned awaited_order, unsigned order) {
  event("wait-abandoned", ",\"wait\":" + json_string(wait) + ",\"awaited\":" + std::to_string(awaited_order) +
                              ",\"order\":" + std::to_string(order));
}

void Trace::frame(std::uint32_t crc) {
  char buf[] = ",\"crc\":\"00000000\"";
  constexpr std::size_t first_digit = 8;
  for (std::size_t k = 0; k < 8; ++k) buf[first_digit + k] = "0123456789abcdef"[(crc >> (28 - 4 * k)) & 0xFu];
  event("frame", std::string_view(buf, sizeof buf - 1));
}

void Trace::exit(int code) { event("exit", ",\"code\":" + std::to_string(code)); }

}  // namespace zed
