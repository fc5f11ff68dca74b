#pragma once
// Which retraces of an .mp4 are coded as pictures of their own.
//
// A third of the show's retraces repeat the picture before them (waits,
// still pictures). An MP4 gives each picture its own time, so a repeat
// need not be coded: the picture before it is shown until the next one.
// Three things bound how long a picture may be held:
//
//  - The encoder stamps its decoding times by shifting the pictures' own
//    times back by as many pictures as its B-frames delay them (edge
//    pictures). The file's length in decoding times, the one its index
//    gives, is then its length in showing times only when the first and
//    the last edge + 1 pictures are one retrace apart: so the first
//    retraces are always pictures, and so are the last edge retraces of a
//    hold before a change (which may turn out to be the end) and the last
//    edge + 1 retraces of the video.
//  - Readers refuse large gaps between a picture's decoding time and its
//    showing time (FFmpeg's MP4 reader ignores every such offset when one
//    exceeds 2^28 ticks: 10.7 s at the dot clock the file counts in), and
//    those gaps span the holds of a few pictures: a picture is coded
//    again after longest_hold retraces at the most.
//  - A repeat costs the encoder little (nothing in it changed), so the
//    pictures this adds are cheap.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zed {

class PictureSchedule {
 public:
  PictureSchedule(std::int64_t edge_pictures, std::int64_t longest_hold)
      : edge_(edge_pictures), longest_(longest_hold) {}

  // The picture of retrace k comes in (retraces ascending, none left out);
  // changed says whether it differs from the one before. Returns the
  // retraces at which the picture held until now is to be coded, in
  // order, before the new one takes its place; empty while it is held.
  const std::vector<std::int64_t>& arrive(std::int64_t k, bool changed) {
    due_.clear();
    last_ = k;
    if (!holding_) {
      holding_ = true;
      held_ = k;
      return due_;
    }
    if (!changed && k > edge_ && k - held_ < longest_) return due_;
    release(k, edge_);
    held_ = k;
    return due_;
  }

  // At the end of the video: where the picture held last is coded.
  const std::vector<std::int64_t>& finish() {
    due_.clear();
    if (holding_) release(last_ + 1, edge_ + 1);
    holding_ = false;
    return due_;
  }

 private:
  // The held picture at its own retrace and at the last `repeats`
  // retraces before end.
  void release(std::int64_t end, std::int64_t repeats) {
    due_.push_back(held_);
    for (std::int64_t t = std::max(held_ + 1, end - repeats); t < end; ++t) due_.push_back(t);
  }

  std::int64_t edge_;
  std::int64_t longest_;
  bool holding_ = false;
  std::int64_t held_ = 0;
  std::int64_t last_ = 0;
  std::vector<std::int64_t> due_;
};

}  // namespace zed
