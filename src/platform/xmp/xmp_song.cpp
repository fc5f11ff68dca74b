#include "platform/xmp/xmp_song.hpp"

#include <sys/stat.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/xmp/sound_card.hpp"

namespace zed {
namespace {

// Far more than any 4- to 8-channel module needs; keeps a stray huge file
// from being read into memory.
constexpr std::uintmax_t max_module_bytes = 16u * 1024u * 1024u;

xmp_context as_ctx(void* p) { return static_cast<xmp_context>(p); }

bool read_file(const char* name, std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec) || ec) return false;
  const std::uintmax_t size = std::filesystem::file_size(name, ec);
  if (ec || size == 0 || size > max_module_bytes) return false;
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  bytes.resize(static_cast<std::size_t>(size));
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return got == bytes.size();
}

}  // namespace

XmpSong::~XmpSong() { release(); }

std::uint16_t XmpSong::load(const char* file_name) {
  release();
  std::vector<std::uint8_t> bytes;
  if (!read_file(file_name, bytes)) return 0;
  xmp_context ctx = xmp_create_context();
  if (ctx == nullptr) return 0;
  // libxmp 4.5 narrows the process's umask to 0177 while it probes some
  // broken files and does not always put it back: every file the program
  // made afterwards would be private. Keep the caller's.
  const mode_t umask_before = ::umask(0);
  ::umask(umask_before);
  const int loaded = xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size()));
  ::umask(umask_before);
  if (loaded != 0) {
    xmp_free_context(ctx);
    return 0;
  }
  xmp_module_info info{};
  xmp_get_module_info(ctx, &info);
  const int chn = info.mod != nullptr ? info.mod->chn : 0;
  const int len = info.mod != nullptr ? info.mod->len : 0;
  // Some broken files load with orders that name patterns the loader did
  // not keep; playing such an order writes outside libxmp's pattern table.
  // 0xFE and 0xFF are libxmp's own markers (skip, end of song).
  bool orders_ok = true;
  for (int i = 0; i < len && orders_ok; ++i) {
    const int pattern = info.mod->xxo[i];
    orders_ok = pattern < info.mod->pat || pattern == 0xFE || pattern == 0xFF;
  }
  // Others load with events that name instruments the module does not
  // hold; libxmp 4.5 looks those up past the end of its instrument table
  // while playing. An ordinary module never names one.
  bool events_ok = info.mod != nullptr;
  for (int t = 0; events_ok && t < info.mod->trk; ++t) {
    const xmp_track* track = info.mod->xxt[t];
    if (track == nullptr) continue;
    for (int r = 0; events_ok && r < track->rows; ++r) events_ok = track->event[r].ins <= info.mod->ins;
  }
  if (chn <= 0 || len <= 0 || !orders_ok || !events_ok) {
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return 0;
  }
  ctx_ = ctx;
  loaded_ = true;
  return static_cast<std::uint16_t>(std::min(chn, 0xFFFF));
}

bool XmpSong::start() {
  if (!loaded_) return false;
  if (started_) xmp_end_player(as_ctx(ctx_));
  started_ = false;
  if (xmp_start_player(as_ctx(ctx_), sample_rate, 0) != 0) return false;
  xmp_set_player(as_ctx(ctx_), XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  started_ = true;
  tick_.reserve(static_cast<std::size_t>(XMP_MAX_FRAMESIZE) * 2u);
  tick_.clear();
  tick_used_ = 0;
  rendered_ = 0;
  ring_head_ = 0;
  ring_count_ = 0;
  last_heard_ = {};
  first_loop_count_ = 0;
  return true;
}

void XmpSong::push_stamp(const Stamp& s) {
  if (ring_count_ == ring_size) {
    ring_head_ = (ring_head_ + 1) % ring_size;
    --ring_count_;
  }
  ring_[(ring_head_ + ring_count_) % ring_size] = s;
  ++ring_count_;
}

void XmpSong::next_tick() {
  tick_.clear();
  tick_used_ = 0;
  xmp_frame_info fi{};
  if (xmp_play_frame(as_ctx(ctx_)) == 0) xmp_get_frame_info(as_ctx(ctx_), &fi);
  const std::size_t frames = fi.buffer_size > 0 ? static_cast<std::size_t>(fi.buffer_size) / 4u : 0u;
  if (frames == 0 || fi.buffer == nullptr) {
    // A song that has stopped for good renders silence in tick-sized steps.
    tick_.assign(960u * 2u, 0);
    return;
  }
  const auto* samples = static_cast<const std::int16_t*>(fi.buffer);
  tick_.assign(samples, samples + frames * 2u);
  Heard h;
  h.position = static_cast<MusicPosition>(((static_cast<unsigned>(fi.pos) & 0xFFu) << 8) |
                                          (static_cast<unsigned>(fi.row) & 0xFFu));
  h.song_ends = static_cast<std::uint32_t>(std::max(0, fi.loop_count - first_loop_count_));
  push_stamp(Stamp{rendered_, h});
}

void XmpSong::render(std::int16_t* out, std::size_t frames) {
  if (!started_) {
    if (out != nullptr) std::fill(out, out + frames * 2u, std::int16_t{0});
    rendered_ += frames;
    return;
  }
  while (frames > 0) {
    if (tick_used_ * 2u >= tick_.size()) next_tick();
    const std::size_t n = std::min(frames, tick_.size() / 2u - tick_used_);
    if (out != nullptr) {
      std::copy_n(tick_.begin() + static_cast<std::ptrdiff_t>(tick_used_ * 2u), n * 2u, out);
      out += n * 2u;
    }
    tick_used_ += n;
    rendered_ += n;
    frames -= n;
  }
}

XmpSong::Heard XmpSong::heard_at(std::uint64_t sample) {
  while (ring_count_ > 0 && ring_[ring_head_].first_sample <= sample) {
    last_heard_ = ring_[ring_head_].heard;
    ring_head_ = (ring_head_ + 1) % ring_size;
    --ring_count_;
  }
  return last_heard_;
}

void XmpSong::release() {
  if (ctx_ == nullptr) return;
  if (started_) xmp_end_player(as_ctx(ctx_));
  if (loaded_) xmp_release_module(as_ctx(ctx_));
  xmp_free_context(as_ctx(ctx_));
  ctx_ = nullptr;
  loaded_ = false;
  started_ = false;
}

}  // namespace zed
