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
      : requests_(std::move(requests)), taken_(requests_.size(), false), report_(std::move(report)) {}
  // Writes the files asked for at this frame's retrace, in the order
  // asked, each under a temporary name that it takes only when complete;
  // a file that cannot be written is reported and the run goes on.
  void on_frame(const Frame& frame) override;
  // Reports every snapshot whose retrace the run did not reach; true if
  // every snapshot asked for was written.
  bool all_written();

 private:
  std::vector<SnapshotRequest> requests_;
  std::vector<bool> taken_;  // the frame came, whether or not the file could be written
  bool failed_ = false;
  std::function<void(const std::string&)> report_;
};

}  // namespace zed
