#include "platform/media/media_encoder.hpp"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}
#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zed {
namespace {

// x264's frame threads: 1.5 for each core this process may run on (x264's
// own rule), at most 5. Each holds a picture being coded and its
// reconstruction, about 11 MiB at 1600 x 1200, and more than the cores can
// run only cost memory; 5 record the show faster than the 7 of a search
// with sub-pixel planes did (figures in docs/performance.md).
const char* frame_threads() {
  static const std::string count = [] {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::to_string(std::clamp(cores * 3 / 2, 1, 5));
  }();
  return count.c_str();
}

// x264 at 1600 x 1200: frame threads and the look-ahead hold whole frames
// each; these bound its memory (see docs/recording.md for the figures).
// A picture that repeats the one before is not coded: it lasts longer.
//
// Every source pixel is a 5 x 6 block of the picture, so whatever moves
// moves by whole pixels: the motion search stays on whole pixels
// (subme=0), and x264 keeps no half-pel planes (three more luma planes for
// every frame it holds). That also leaves out its rate-distortion mode
// decisions; the time saved, about half of its work, goes into a wider
// search (umh), five references and 4 x 4 partitions in P-frames, which
// this picture gains more from, and CRF 15 gives the bit rate CRF 16 gave
// with the sub-pixel search: a higher PSNR at the same bits.
const MediaFormat mp4{
    "mp4",
    "mp4",
    "libx264",
    "aac",
    AV_PIX_FMT_YUV420P,
    AV_SAMPLE_FMT_FLTP,
    // The index in front lets a browser start playing before the download ends.
    {{"movflags", "+faststart"}},
    {{"profile", "high"},
     {"preset", "medium"},
     {"crf", "15"},
     {"threads", frame_threads()},
     {"rc-lookahead", "10"},
     // Simple weighted prediction (fades) keeps one weighted plane per
     // frame thread where the smart one keeps three, and analyses less.
     {"x264-params", "sliced-threads=0:lookahead-threads=2:weightp=1:subme=0:me=umh:ref=5:partitions=all"},
     {"color_primaries", "bt709"},
     {"color_trc", "bt709"},
     {"colorspace", "bt709"},
     {"color_range", "tv"}},
    {{"b", "256000"}},
    true,
};

// Intra-only (every frame a key frame, so an editor can cut anywhere),
// with 16 slices coded in parallel, each with its CRC.
const MediaFormat mkv{
    "mkv",
    "matroska",
    "ffv1",
    "flac",
    AV_PIX_FMT_BGR0,
    AV_SAMPLE_FMT_S16,
    {},
    {{"level", "3"}, {"g", "1"}, {"slices", "16"}, {"slicecrc", "1"}, {"coder", "rice"}, {"context", "0"},
     {"threads", "auto"}},
    {},
    false,
};

bool ends_with_lower(const std::string& s, const char* tail) {
  const std::size_t n = std::char_traits<char>::length(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[s.size() - n + i];
    if (static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
  }
  return true;
}


using OpenEncoder = void (*)(const MediaFormat&, const std::string&, const std::string&,
                             Result<std::unique_ptr<MediaEncoder>>&);

constexpr const char* module_name = "zedoriay-ffmpeg.so";

// Beside the program (the build tree), then where the installed tree
// keeps it, found from the program's own place like its data.
std::vector<std::filesystem::path> module_places() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path bin = self.parent_path();
  return {bin / module_name, (bin / ZED_ENCODER_DIR / module_name).lexically_normal()};
}

// Loads the module once and keeps it for the life of the process.
Result<OpenEncoder> encoder_module() {
  static OpenEncoder entry = nullptr;
  if (entry != nullptr) return entry;
  std::string why;
  const std::vector<std::filesystem::path> places = module_places();
  for (const std::filesystem::path& place : places) {
    std::error_code ec;
    if (!std::filesystem::exists(place, ec)) continue;
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = ::dlerror();
      why = error != nullptr ? error : place.string();
      continue;
    }
    void* found = ::dlsym(module, "zed_open_media_encoder");
    if (found == nullptr) {
      why = place.string() + " is not this program's encoder";
      ::dlclose(module);
      continue;
    }
    entry = reinterpret_cast<OpenEncoder>(found);
    return entry;
  }
  if (why.empty()) {
    why = std::string(module_name) + " is missing (looked for " +
          (places.empty() ? std::string("beside the program") : places.front().string()) +
          (places.size() > 1 ? " and " + places.back().string() : std::string()) + ")";
  }
  return Failure{"cannot record: the encoder cannot be loaded: " + why};
}

}  // namespace

const MediaFormat* media_format_for(const std::string& path) {
  if (ends_with_lower(path, ".mp4")) return &mp4;
  if (ends_with_lower(path, ".mkv")) return &mkv;
  return nullptr;
}

Result<std::unique_ptr<MediaEncoder>> MediaEncoder::open(const MediaFormat& format, const std::string& file_name,
                                                         const std::string& display_name) {
  const Result<OpenEncoder> module = encoder_module();
  if (!module) return Failure{module.error()};
  Result<std::unique_ptr<MediaEncoder>> opened = Failure{"cannot record: the encoder gave no answer"};
  module.value()(format, file_name, display_name, opened);
  return opened;
}

}  // namespace zed
