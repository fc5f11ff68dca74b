#include "platform/song/xmp_engine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sound/audio_output.hpp"

namespace zed {
namespace {

// Far more than any 4- to 8-channel module needs; keeps a stray huge file
// from being read into memory.
constexpr std::uintmax_t max_module_bytes = 16u * 1024u * 1024u;

xmp_context as_ctx(void* p) { return static_cast<xmp_context>(p); }

// Reads a whole module file; on failure, says why in a few words. The
// file is opened without waiting, so a pipe or a device in its place is
// told apart before any read could block or never end.
bool read_file(const char* name, std::vector<std::uint8_t>& bytes, std::string& why) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else if (info.st_size == 0) {
    why = "an empty file";
  } else if (static_cast<std::uintmax_t>(info.st_size) > max_module_bytes) {
    why = "larger than 16 MiB, far more than a module of this kind holds";
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      if (n == 0) why = "the file shrank while it was read";
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return why.empty();
}

const char* xmp_failure(int code) {
  switch (-code) {
    case XMP_ERROR_FORMAT: return "not a module libxmp can read";
    case XMP_ERROR_LOAD: return "a damaged module that libxmp cannot load";
    case XMP_ERROR_DEPACK: return "a packed module that libxmp cannot unpack";
    default: return "libxmp cannot load it";
  }
}

}  // namespace

std::uint16_t XmpEngine::load(const char* file_name) {
  release();
  failure_.clear();
  const auto refuse = [&](const std::string& why) -> std::uint16_t {
    failure_ = std::string(file_name) + ": " + why;
    return 0;
  };
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!read_file(file_name, bytes, why)) return refuse(why);
  xmp_context ctx = xmp_create_context();
  if (ctx == nullptr) return refuse("out of memory");
  // libxmp 4.5 narrows the process's umask to 0177 while it probes some
  // broken files and does not always put it back: every file the program
  // made afterwards would be private. Keep the caller's.
  const mode_t umask_before = ::umask(0);
  ::umask(umask_before);
  const int loaded = xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size()));
  ::umask(umask_before);
  if (loaded != 0) {
    xmp_free_context(ctx);
    return refuse(xmp_failure(loaded));
  }
  xmp_module_info info{};
  xmp_get_module_info(ctx, &info);
  xmp_module* mod = info.mod;
  const int chn = mod != nullptr ? mod->chn : 0;
  const int len = mod != nullptr ? mod->len : 0;
  // Some broken files load with orders that name patterns the loader did
  // not keep; playing such an order writes outside libxmp's pattern table.
  // 0xFE and 0xFF are libxmp's own markers (skip, end of song).
  bool orders_ok = true;
  for (int i = 0; i < len && orders_ok; ++i) {
    const int pattern = mod->xxo[i];
    orders_ok = pattern < mod->pat || pattern == 0xFE || pattern == 0xFF;
  }
  if (chn <= 0 || len <= 0 || !orders_ok) {
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return refuse(chn <= 0 || len <= 0 ? "a module with nothing to play"
                                       : "a damaged module whose orders name patterns it does not hold");
  }
  // A sample whose header claims a length but whose data the file does not
  // hold (cut short, or a damaged header) is loaded by libxmp 4.5 as a
  // length without data; the loop-inverting effect (EFx) then writes
  // through that missing data while playing. Such a sample is silent in
  // any tracker: it becomes an empty one, and the rest of the song plays.
  for (int i = 0; i < mod->smp; ++i) {
    xmp_sample& sample = mod->xxs[i];
    if (sample.data != nullptr || sample.len <= 0) continue;
    sample.len = 0;
    sample.lps = 0;
    sample.lpe = 0;
    sample.flg &= ~(XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR | XMP_SAMPLE_LOOP_REVERSE | XMP_SAMPLE_LOOP_FULL);
  }
  ctx_ = ctx;
  loaded_ = true;
  return static_cast<std::uint16_t>(std::min(chn, 0xFFFF));
}

bool XmpEngine::start() {
  if (!loaded_) return false;
  if (started_) xmp_end_player(as_ctx(ctx_));
  started_ = false;
  if (xmp_start_player(as_ctx(ctx_), sample_rate, 0) != 0) return false;
  started_ = true;
  apply_mixing();
  return true;
}

void XmpEngine::set_heard(bool heard) {
  heard_ = heard;
  if (started_) apply_mixing();
}

void XmpEngine::apply_mixing() {
  xmp_set_player(as_ctx(ctx_), XMP_PLAYER_INTERP, heard_ ? XMP_INTERP_SPLINE : XMP_INTERP_NEAREST);
}

ModuleEngine::Tick XmpEngine::next_tick() {
  xmp_frame_info fi{};
  if (!started_ || xmp_play_frame(as_ctx(ctx_)) != 0) return {};
  xmp_get_frame_info(as_ctx(ctx_), &fi);
  const std::size_t frames = fi.buffer_size > 0 ? static_cast<std::size_t>(fi.buffer_size) / 4u : 0u;
  if (frames == 0 || fi.buffer == nullptr) return {};
  Tick t;
  t.samples = std::span<const std::int16_t>(static_cast<const std::int16_t*>(fi.buffer), frames * 2u);
  t.position = static_cast<MusicPosition>(((static_cast<unsigned>(fi.pos) & 0xFFu) << 8) |
                                          (static_cast<unsigned>(fi.row) & 0xFFu));
  t.song_ends = static_cast<std::uint32_t>(std::max(0, fi.loop_count));
  return t;
}

void XmpEngine::release() {
  if (ctx_ == nullptr) return;
  if (started_) xmp_end_player(as_ctx(ctx_));
  if (loaded_) xmp_release_module(as_ctx(ctx_));
  xmp_free_context(as_ctx(ctx_));
  ctx_ = nullptr;
  loaded_ = false;
  started_ = false;
}

}  // namespace zed
