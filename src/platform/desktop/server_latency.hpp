#pragma once
// How long the sound server holds what this process has written before it
// is heard, asked of the server itself. SDL's audio API cannot tell: it
// knows only its own buffer, while PulseAudio (or PipeWire's PulseAudio
// server) may add a great deal more, above all for Bluetooth headsets.
//
// A side connection to the server, opened only when SDL plays through
// its PulseAudio driver (the user chose SDL's driver; else the window's
// card has a stream of its own), finds this process's playback stream and asks
// for its latency (what the stream still queues plus the sink's own
// delay) whenever query() is called. The answer comes on the server
// connection's own thread. Never starts a server; gives up quietly when
// none answers or when it goes away.
#include <functional>
#include <memory>

namespace zed {

class ServerLatency {
 public:
  // Told the latency in microseconds from the moment of the answer to the
  // moment the last sample written so far is heard.
  using Answer = std::function<void(double latency_us)>;

  // Null when no PulseAudio server can be reached.
  static std::unique_ptr<ServerLatency> connect(Answer answer);
  virtual ~ServerLatency() = default;
  // Asks once more; returns at once.
  virtual void query() = 0;
};

}  // namespace zed
