#pragma once
// The console of every host that has a standard output: prints go to a
// C stream as they are, or nowhere.
#include <cstdio>

#include "core/console.hpp"

namespace zed {

class FileConsole final : public Console {
 public:
  // out may be null (the prints are dropped); it is not owned.
  explicit FileConsole(std::FILE* out) : out_(out) {}
  void write(std::string_view utf8) override {
    if (out_ == nullptr) return;
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
};

}  // namespace zed
