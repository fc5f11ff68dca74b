/*
 * Writes a frame to each file requested for its retrace, by way of a temporary file that is
 * committed or discarded, and gathers the failures as text. After the last frame, finish() adds
 * the requests whose retrace never came.
 */
#include "platform/headless/snapshots.hpp"

#include "platform/headless/png_writer.hpp"
#include "platform/media/temporary_file.hpp"

namespace zed {

void SnapshotSink::on_frame(const Frame& frame) {
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    const SnapshotRequest& s = requests_[i];
    if (s.retrace != frame.retrace || taken_[i]) continue;
    // Set before writing, so a file that fails is reported once, with its own error, and finish()
    // does not also call its retrace unreached.
    taken_[i] = true;
    Result<std::string> temporary = create_temporary_beside(s.file, "snapshot");
    Result<> written = temporary ? write_png(temporary.value(), frame, s.file) : Result<>(Failure{temporary.error()});
    if (written && temporary) written = commit_temporary(temporary.value(), s.file);
    if (!written && temporary) discard_temporary(temporary.value());
    if (written) continue;
    if (!failures_.empty()) failures_ += '\n';
    failures_ += written.error();
  }
}

Result<> SnapshotSink::finish() const {
  std::string failures = failures_;
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (taken_[i]) continue;
    if (!failures.empty()) failures += '\n';
    failures += "no snapshot " + requests_[i].file + ": the run ended before retrace " + std::to_string(requests_[i].retrace);
  }
  if (failures.empty()) return {};
  return Failure{failures};
}

}  // namespace zed
