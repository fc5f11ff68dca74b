#include "platform/headless/snapshots.hpp"

#include "platform/headless/png_writer.hpp"
#include "platform/media/temporary_file.hpp"

namespace zed {

void SnapshotSink::on_frame(const Frame& frame) {
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    const SnapshotRequest& s = requests_[i];
    if (s.retrace != frame.retrace || taken_[i]) continue;
    taken_[i] = true;
    Result<std::string> temporary = create_temporary_beside(s.file, "snapshot");
    Result<> written = temporary ? write_png(temporary.value(), frame, s.file) : Result<>(Failure{temporary.error()});
    if (written && temporary) written = commit_temporary(temporary.value(), s.file);
    if (!written && temporary) discard_temporary(temporary.value());
    if (written) continue;
    failed_ = true;
    if (report_) report_(written.error());
  }
}

bool SnapshotSink::all_written() {
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (taken_[i]) continue;
    failed_ = true;
    if (report_) {
      report_("no snapshot " + requests_[i].file + ": the run ended before retrace " +
              std::to_string(requests_[i].retrace));
    }
  }
  return !failed_;
}

}  // namespace zed
