#pragma once
// Which sample of the song a frame of the sound stream holds. The stream
// gets the song from its first frame on, in order, but while the clock
// stood in for a stalled server the song moved on without being written:
// from the next frame written on, the song lies that much further ahead,
// while what the stream already held keeps its own samples.
// Not thread-safe: the owner holds its lock around every call.
#include <cstdint>

namespace zed {

class StreamToSong {
 public:
  // Frames [stream_first, ...) are about to be written from song sample
  // song_first on; called before every write.
  void writing(std::uint64_t stream_first, std::uint64_t song_first) {
    const std::uint64_t ahead = song_first - stream_first;
    if (ahead == latest_) return;
    // The stream's frames before stream_first keep the offset they had.
    latest_ = ahead;
    if (pending_) settled_ = pending_ahead_;
    pending_ = true;
    pending_from_ = stream_first;
    pending_ahead_ = ahead;
  }
  // The song sample (with its fraction) at a frame of the stream, which
  // may lie between two; frames must be asked for in rising order.
  double song_sample(double stream_frame) {
    if (pending_ && stream_frame >= static_cast<double>(pending_from_)) {
      settled_ = pending_ahead_;
      pending_ = false;
    }
    return stream_frame + static_cast<double>(settled_);
  }

 private:
  std::uint64_t settled_ = 0;  // song samples ahead of the frames being heard
  std::uint64_t latest_ = 0;   // ... of the frames last written
  bool pending_ = false;       // a change of offset not yet heard
  std::uint64_t pending_from_ = 0;
  std::uint64_t pending_ahead_ = 0;
};

}  // namespace zed
