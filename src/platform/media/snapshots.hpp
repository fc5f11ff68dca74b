#pragma once
// Snapshots: the frames of chosen retraces written as PNG files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/frame.hpp"

namespace zed {

struct SnapshotRequest {
  std::uint64_t retrace = 0;
  std::string file;
};

class SnapshotSink final : public FrameSink {
 public:
  // report is told, once per snapshot that cannot be written, why.
  SnapshotSink(std::vector<SnapshotRequest> requests, std::function<void(const std::string&)> report)
      : requests_(std::move(requests)), report_(std::move(report)) {}
  // Writes the files asked for at this frame's retrace, in the order
  // asked; a file that cannot be written is reported and the run goes on.
  void on_frame(const Frame& frame) override;

 private:
  std::vector<SnapshotRequest> requests_;
  std::function<void(const std::string&)> report_;
};

}  // namespace zed
