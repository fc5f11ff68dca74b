#pragma once
// While SDL looks for a sound device, ALSA's library prints every step of
// a failed search to stderr ("ALSA lib confmisc.c:855:(parse_card) cannot
// find card '0'" and seven more), which on a machine without a card buries
// the program's own one-line answer. Held around the search, this takes
// those messages instead and keeps only the PCM open's own, the outcome.
// Outside it ALSA prints as usual, so that a fault later in the run is
// still seen. Without ALSA's headers at build time it holds nothing.
#include <string>

namespace zed {

class AlsaMessages {
 public:
  AlsaMessages();
  ~AlsaMessages();
  AlsaMessages(const AlsaMessages&) = delete;
  AlsaMessages& operator=(const AlsaMessages&) = delete;

  // Why ALSA opened no device: "no sound card" where it has none, else
  // the PCM open's last message without ALSA's file and line, or "".
  std::string outcome() const;
};

}  // namespace zed
