#pragma once
// The module engine over libxmp: reads a module file (a regular file of
// at most a few MB), refuses what libxmp would play out of bounds, and
// plays it at 48 kHz, one tick at a time, with spline interpolation (the
// nearest sample's where nobody hears it).
#include <cstdint>
#include <string>

#include "sound/module_engine.hpp"

namespace zed {

class XmpEngine final : public ModuleEngine {
 public:
  XmpEngine() = default;
  XmpEngine(const XmpEngine&) = delete;
  XmpEngine& operator=(const XmpEngine&) = delete;
  ~XmpEngine() override { release(); }

  std::uint16_t load(const char* file_name) override;
  [[nodiscard]] std::string failure() const override { return failure_; }
  bool start() override;
  Tick next_tick() override;
  void set_heard(bool heard) override;
  void release() override;

 private:
  void apply_mixing();

  void* ctx_ = nullptr;
  std::string failure_;
  bool loaded_ = false;
  bool started_ = false;
  bool heard_ = true;
};

}  // namespace zed
