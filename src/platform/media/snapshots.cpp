/*
 * Compares each frame with the whole request list, so several files may ask for the same retrace.
 */
#include "platform/media/snapshots.hpp"

#include "platform/media/png_writer.hpp"

namespace zed {

void SnapshotSink::on_frame(const Frame& frame) {
  for (const SnapshotRequest& s : requests_) {
    if (s.retrace != frame.retrace) continue;
    const Result<> written = write_png(s.file, frame);
    if (!written && report_) report_(written.error());
  }
}

}  // namespace zed
