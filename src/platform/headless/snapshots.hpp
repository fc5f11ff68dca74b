#pragma once
// Snapshots: the frames of chosen retraces written as PNG files.
#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/result.hpp"

namespace zed {

struct SnapshotRequest {
  std::uint64_t retrace = 0;
  std::string file;
};

class SnapshotSink final : public FrameSink {
 public:
  explicit SnapshotSink(std::vector<SnapshotRequest> requests)
      : requests_(std::move(requests)), taken_(requests_.size(), false) {}
  // Writes the files asked for at this frame's retrace, in the order
  // asked, each under a temporary name that it takes only when complete;
  // a file that cannot be written is kept for finish() and the run goes on.
  void on_frame(const Frame& frame) override;
  // Succeeds when every snapshot asked for was written; else says, one
  // line per snapshot, why each of the others was not (it could not be
  // written, or the run ended before its retrace).
  [[nodiscard]] Result<> finish() const;

 private:
  std::vector<SnapshotRequest> requests_;
  std::vector<bool> taken_;  // the frame came, whether or not the file could be written
  std::string failures_;     // one line for each file that could not be written
};

}  // namespace zed
