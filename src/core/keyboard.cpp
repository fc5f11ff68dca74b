/*
 * Keeps scan codes in a ring whose head is the code on the port. advance is called only while
 * another code waits, so count_ never falls below 1 and the newest code can always be indexed.
 */
#include "core/keyboard.hpp"

namespace zed {

void KeyboardController::key_event(std::uint8_t scan_code) {
  if (codes_[(head_ + count_ - 1) % capacity] == scan_code) return;
  // A lone code that was already read is overwritten in place.
  if (count_ == 1 && seen_) {
    codes_[head_] = scan_code;
    seen_ = false;
    unread_retraces_ = 0;
    return;
  }
  if (count_ == capacity) advance();
  if (count_ == 1) unread_retraces_ = 0;
  codes_[(head_ + count_) % capacity] = scan_code;
  ++count_;
}

std::uint8_t KeyboardController::read_data_port() {
  const std::uint8_t code = codes_[head_];
  seen_ = true;
  if (count_ > 1) advance();
  return code;
}

void KeyboardController::retrace_began() {
  // The retrace in which the successor came, then one whole retrace more.
  if (count_ > 1 && ++unread_retraces_ >= 2) advance();
}

void KeyboardController::advance() {
  head_ = (head_ + 1) % capacity;
  --count_;
  seen_ = false;
  unread_retraces_ = 0;
}

}  // namespace zed
