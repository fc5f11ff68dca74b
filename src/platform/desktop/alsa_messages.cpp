#include "platform/desktop/alsa_messages.hpp"

#include <mutex>

#if defined(ZED_HAVE_ALSA)
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#endif

namespace zed {
namespace {

// ALSA's handler is one for the process; so is what it took.
std::mutex taken_mutex;
std::string taken;

#if defined(ZED_HAVE_ALSA)
// Opening a PCM fails after a long search through the configuration,
// every step of which reports; the open's own message is the outcome.
void take(const char*, int, const char* function, int err, const char* fmt, ...) {
  if (function == nullptr || std::strncmp(function, "snd_pcm_open", 12) != 0) return;
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::string message = text;
  if (err != 0) message += std::string(": ") + snd_strerror(err);
  const std::lock_guard<std::mutex> lock(taken_mutex);
  taken = std::move(message);
}
#endif

}  // namespace

AlsaMessages::AlsaMessages() {
  {
    const std::lock_guard<std::mutex> lock(taken_mutex);
    taken.clear();
  }
#if defined(ZED_HAVE_ALSA)
  snd_lib_error_set_handler(&take);
#endif
}

AlsaMessages::~AlsaMessages() {
#if defined(ZED_HAVE_ALSA)
  snd_lib_error_set_handler(nullptr);
#endif
}

std::string AlsaMessages::outcome() const {
#if defined(ZED_HAVE_ALSA)
  int card = -1;
  if (snd_card_next(&card) != 0 || card < 0) return "no sound card";
#endif
  const std::lock_guard<std::mutex> lock(taken_mutex);
  return taken;
}

}  // namespace zed
