#pragma once
// The program's standard output as the host provides it: where a DOS
// print goes besides the text screen.
#include <string_view>

namespace zed {

class Console {
 public:
  virtual ~Console() = default;
  // One print, already in UTF-8 (BEL kept, CR LF ending its lines).
  // Called from the intro's thread; writes it at once and never throws.
  virtual void write(std::string_view utf8) = 0;
};

}  // namespace zed
