#include "core/trace.hpp"

#include <cmath>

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

void Trace::event(std::string_view ev, std::string_view fields) {
  if (out_ == nullptr) return;
  const std::uint64_t t = clock_ != nullptr ? clock_->retrace() : 0;
  const double ms = clock_ != nullptr ? clock_->ms() : 0.0;
  std::fprintf(out_, "{\"t\":%llu,\"ms\":%lld,\"ev\":\"%.*s\"%.*s}\n", static_cast<unsigned long long>(t),
               static_cast<long long>(std::floor(ms)), static_cast<int>(ev.size()), ev.data(),
               static_cast<int>(fields.size()), fields.data());
  std::fflush(out_);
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
  char buf[32];
  std::snprintf(buf, sizeof buf, ",\"crc\":\"%08x\"", crc);
  event("frame", buf);
}

void Trace::exit(int code) { event("exit", ",\"code\":" + std::to_string(code)); }

}  // namespace zed
