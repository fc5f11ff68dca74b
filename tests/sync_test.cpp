// Picture and sound as a viewer gets them: the program plays a module that
// clicks at the start of every order, in a window on a private X server,
// through a private PulseAudio server; one FFmpeg process records the
// screen and the sink's monitor on one clock, and the recording shows how
// far each scene's picture lies from the click of the order it follows.
// The same analysis reads the program's own .mkv recordings.
//
// Figures: ZED_SYNC_RUNS (captures, default 1) and ZED_SYNC_LATENCY_MS (the
// latency the program asks of the sound server) vary the measurement;
// ZED_SYNC_FILE=capture.nut or recording.mkv only analyses that file.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "live_servers.hpp"
#include "music/mod_file.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

namespace fs = std::filesystem;

constexpr double retrace_ms = 1000.0 * 800.0 * 449.0 / 25'175'000.0;

// Every order is one pattern of 64 rows at speed 2 and 128 BPM: 2.5 s,
// long enough for every fade of the intro to end before the next order.
// Row 0 strikes a short full-scale square burst; all else is silence.
constexpr double order_ms = 2500.0;
std::vector<std::uint8_t> click_module(int orders) {
  mod::Module m;
  mod::Sample click;
  click.name = "click";
  for (int i = 0; i < 96; ++i) click.data.push_back(static_cast<std::int8_t>((i / 4) % 2 == 0 ? 127 : -128));
  m.samples.push_back(click);
  for (int p = 0; p < orders; ++p) {
    mod::Pattern pat{};
    pat[0][0] = mod::Cell{24, 1, 0, 0};
    pat[0][2] = mod::Cell{-1, 0, 0xF, 2};
    pat[0][3] = mod::Cell{-1, 0, 0xF, 128};
    m.patterns.push_back(pat);
    m.orders.push_back(static_cast<std::uint8_t>(p));
  }
  return mod::write(m);
}

// The orders after which the picture changes, and the whole retraces that
// the intro spends, by design, between the first retrace that begins after
// the order is heard and the retrace that shows the change: a song wait
// draws at once; a fade waits a retrace before each step and first shows
// at the step where its brightest level first drops (the second for the
// two pictures, later for the darker light and water palettes); a scene
// loop notices at the start of the next retrace; the water shows after
// one more retrace wait. The goal is then the hardware's: the change
// shows at the first retrace that begins after its order is heard, plus
// these.
struct Change {
  int order;
  int designed_retraces;
  const char* what;
};
constexpr std::array<Change, 6> changes = {{
    {1, 0, "date picture"},
    {2, 2, "fade of the date"},
    {3, 2, "fade of the announcement"},
    {5, 5, "fade of the light"},
    {7, 2, "water"},
    {11, 4, "fade of the water"},
}};
// The run is cut once the water has faded.
constexpr std::uint64_t music_start_retrace = 471;
const std::uint64_t quit_retrace =
    music_start_retrace + static_cast<std::uint64_t>(11 * order_ms / retrace_ms) + 75 + 80;

std::string read_text(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r"); p != nullptr) {
    std::array<char, 65536> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

std::vector<std::vector<double>> csv_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(cell.empty() ? 0.0 : std::atof(cell.c_str()));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The sound of a file: every packet's time and length, and the samples
// as mono at 48 kHz.
struct Sound {
  std::vector<std::pair<double, std::size_t>> packets;  // (s, samples)
  std::string pcm;                                      // s16le
};
Sound read_sound(const std::string& file) {
  Sound s;
  const std::string probe =
      "ffprobe -v error -select_streams a:0 -show_entries frame=pts_time,nb_samples -of csv=p=0 '";
  for (const auto& f : csv_rows(read_text(probe + file + "'"))) {
    if (f.size() >= 2) s.packets.emplace_back(f[0], static_cast<std::size_t>(f[1]));
  }
  s.pcm = read_text("ffmpeg -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  return s;
}

// Where a capture lost sound: the span (s on the file's clock) of its
// longest gap between from_s and to_s, a stretch at either end included;
// empty when none is longer than 30 ms. A starved FFmpeg keeps only part
// of what the server gave it, and then the capture cannot tell when a
// click was heard.
std::optional<std::pair<double, double>> sound_gap(const Sound& s, double from_s, double to_s) {
  std::optional<std::pair<double, double>> worst;
  double covered_to = from_s;
  auto note = [&](double start, double end) {
    if (end - start > 0.03 && (!worst || end - start > worst->second - worst->first)) worst = {start, end};
  };
  for (const auto& [at, n] : s.packets) {
    if (at > to_s) break;
    note(covered_to, std::min(at, to_s));
    covered_to = std::max(covered_to, at + static_cast<double>(n) / 48000.0);
  }
  note(covered_to, to_s);
  return worst;
}

// The onset (ms on the file's clock) of every click: the first sample
// above the threshold after 400 ms below it. In a recording (exact) the
// sound has no gap: sample n lies n / 48 kHz after the first. A capture
// stamps each packet as it arrives, a little late or early; a packet's
// time is taken as the median over the second around it of every
// packet's time less its place in the stream, so one late packet does not
// move its click.
std::vector<double> click_times(const Sound& s, int threshold, bool exact) {
  std::vector<double> origin;  // each packet's time less its place in the stream
  std::size_t first = 0;
  for (const auto& [at, n] : s.packets) {
    origin.push_back(at - static_cast<double>(first) / 48000.0);
    first += n;
  }
  auto packet_ms = [&](std::size_t k) {
    if (exact) return s.packets.front().first * 1000.0;
    std::vector<double> around(origin.begin() + static_cast<std::ptrdiff_t>(k >= 25 ? k - 25 : 0),
                               origin.begin() + static_cast<std::ptrdiff_t>(std::min(origin.size(), k + 26)));
    std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2), around.end());
    return around[around.size() / 2] * 1000.0;
  };
  std::vector<double> clicks;
  std::size_t sample = 0, quiet = 48000;
  for (std::size_t k = 0; k < s.packets.size(); ++k) {
    for (std::size_t i = 0; i < s.packets[k].second && 2 * sample + 1 < s.pcm.size(); ++i, ++sample) {
      const auto lo = static_cast<std::uint8_t>(s.pcm[2 * sample]);
      const auto hi = static_cast<std::uint8_t>(s.pcm[2 * sample + 1]);
      const int v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
      if (std::abs(v) > threshold) {
        if (quiet >= 19200) clicks.push_back(packet_ms(k) + static_cast<double>(sample) * 1000.0 / 48000.0);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
  }
  return clicks;
}

// The picture, as 320 x 240 colours, of the frames whose time (ms) falls
// in one of the spans, with the time of every frame.
struct Pictures {
  std::vector<double> times;
  std::map<std::size_t, std::vector<std::uint32_t>> kept;  // by frame number
};
Pictures read_pictures(const std::string& file, const std::vector<std::pair<double, double>>& spans) {
  Pictures p;
  for (const auto& r : csv_rows(read_text("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
                                          "-of csv=p=0 '" + file + "'"))) {
    p.times.push_back(r[0] * 1000.0);
  }
  std::sort(p.times.begin(), p.times.end());
  const std::string command = "ffmpeg -v error -i '" + file +
                              "' -map 0:v:0 -fps_mode passthrough -enc_time_base -1 -vf scale=320:240:flags=neighbor "
                              "-f rawvideo -pix_fmt rgb24 -";
  FILE* in = popen(command.c_str(), "r");
  if (in == nullptr) return p;
  std::vector<std::uint8_t> rgb(320u * 240u * 3u);
  for (std::size_t k = 0; std::fread(rgb.data(), 1, rgb.size(), in) == rgb.size(); ++k) {
    if (k >= p.times.size()) break;
    const double t = p.times[k];
    if (std::none_of(spans.begin(), spans.end(), [t](const auto& s) { return t >= s.first && t <= s.second; })) continue;
    std::vector<std::uint32_t> c(320u * 240u);
    for (std::size_t i = 0; i < c.size(); ++i) {
      c[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    }
    p.kept.emplace(k, std::move(c));
  }
  pclose(in);
  return p;
}

// Where, for each change, the picture first departs from the scene before
// it: the first frame with more than a few pixels in colours that the
// scene never showed in the second before its order (a new picture; the
// animated scenes keep to their palettes), or with the scene's brightest
// steady colour mostly gone (a fade's first visible step).
struct Offset {
  int order;
  double click_ms;
  double picture_ms;  // the first changed frame
  std::size_t frame;
  double offset_ms;  // picture minus click minus the designed retraces
};
constexpr double old_from_ms = -1100, old_to_ms = -400, search_to_ms = 400;

// What a file shows: the offsets, or the program's fault (a click or a
// change missing from a file that holds all its sound and pictures), or
// why the file cannot tell (a capture that lost sound, or grabbed the
// screen too seldom, on a machine that starved the measuring FFmpeg).
struct Findings {
  std::vector<Offset> offsets;
  std::string fault;
  std::string unmeasured;
};

// The longest stretch (ms) between two frames, or between a span's ends
// and the frames nearest them, within the span.
double longest_grab_gap(const std::vector<double>& times, double from_ms, double to_ms) {
  double last = from_ms, gap = 0;
  for (double t : times) {
    if (t < from_ms) continue;
    if (t > to_ms) break;
    gap = std::max(gap, t - last);
    last = t;
  }
  return std::max(gap, to_ms - last);
}

// exact_frames: every frame's time is the start of its retrace (a
// recording); otherwise the change happened between two grabs.
Findings measure(const std::string& file, int click_threshold, bool exact_frames) {
  Findings f;
  const Sound sound = read_sound(file);
  if (sound.packets.empty()) {
    f.unmeasured = "the file holds no sound";
    return f;
  }
  // The click of order n lies n orders after the first one, once the file
  // is known to hold the sound from before the first click to the last
  // change (a capture begins 1.5 s before the program, whose song comes
  // 6.7 s later still).
  const std::vector<double> heard = click_times(sound, click_threshold, exact_frames);
  if (heard.empty()) {
    f.fault = "no click in the sound";
    return f;
  }
  const double from_s = sound.packets.front().first + (exact_frames ? 0.0 : 1.0);
  const double to_s =
      (heard.front() + changes.back().order * order_ms + search_to_ms + changes.back().designed_retraces * retrace_ms) /
      1000.0;
  if (const auto gap = sound_gap(sound, from_s, to_s)) {
    char why[160];
    std::snprintf(why, sizeof why, "the capture lost the sound from %.2f s to %.2f s of %.2f s", gap->first - from_s,
                  gap->second - from_s, to_s - from_s);
    f.unmeasured = why;
    return f;
  }
  std::map<int, double> clicks;
  for (double t : heard) {
    const double orders = (t - heard.front()) / order_ms;
    if (std::abs(orders - std::round(orders)) < 0.1) clicks.emplace(static_cast<int>(std::lround(orders)), t);
  }
  // The clicks keep the song's beat, one an order, on the file's own clock
  // (a line fitted through them all). One off it by more than 3 ms was
  // displaced on its way (the server ran dry, or the capture stalled
  // there): its change cannot be told from the sound, and is left out.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [order, t] : clicks) {
    n += 1;
    sx += order;
    sy += t;
    sxx += static_cast<double>(order) * order;
    sxy += order * t;
  }
  const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : order_ms;
  const double intercept = (sy - slope * sx) / std::max(1.0, n);
  std::vector<std::pair<double, double>> spans;
  std::vector<Change> found;
  for (const Change& c : changes) {
    if (!clicks.count(c.order)) {
      f.fault = "no click of order " + std::to_string(c.order) + " in the sound";
      return f;
    }
    const double at = clicks[c.order];
    if (const double off = at - (intercept + slope * c.order); std::abs(off) > 3.0) {
      std::printf("%s: the click of order %d lies %+.1f ms off the song's beat; the %s is left out\n", file.c_str(),
                  c.order, off, c.what);
      continue;
    }
    found.push_back(c);
    spans.emplace_back(at + old_from_ms, at + search_to_ms + c.designed_retraces * retrace_ms);
  }
  if (found.size() * 2 < changes.size()) {
    f.unmeasured = "the sound lost the song's beat at " + std::to_string(changes.size() - found.size()) + " changes";
    return f;
  }
  const Pictures pictures = read_pictures(file, spans);
  std::vector<Offset> out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Change& c = found[i];
    const double at = clicks[c.order];
    std::unordered_set<std::uint32_t> old_colours;
    std::unordered_map<std::uint32_t, std::size_t> fewest;  // colours shown in every frame, and their fewest pixels
    std::size_t old_frames = 0;
    for (const auto& [k, colours] : pictures.kept) {
      const double t = pictures.times[k] - at;
      if (t < old_from_ms || t > old_to_ms) continue;
      std::unordered_map<std::uint32_t, std::size_t> counts;
      for (std::uint32_t v : colours) ++counts[v];
      if (old_frames == 0) {
        fewest = counts;
      } else {
        for (auto it = fewest.begin(); it != fewest.end();) {
          const auto n = counts.find(it->first);
          if (n == counts.end()) {
            it = fewest.erase(it);
          } else {
            it->second = std::min(it->second, n->second);
            ++it;
          }
        }
      }
      old_colours.insert(colours.begin(), colours.end());
      ++old_frames;
    }
    // A fade first dims the brightest colours; the brightest colour the
    // scene always showed can then only be gone (nothing fades into it).
    auto brightness = [](std::uint32_t v) { return (v >> 16) + ((v >> 8) & 0xFFu) + (v & 0xFFu); };
    std::uint32_t top = 0;
    std::size_t top_fewest = 0;
    for (const auto& [v, n] : fewest) {
      if (n >= 20 && (top_fewest == 0 || brightness(v) > brightness(top))) {
        top = v;
        top_fewest = n;
      }
    }
    bool seen = false;
    double grab_gap = 0;  // between the changed frame and the one before
    for (const auto& [k, colours] : pictures.kept) {
      const double t = pictures.times[k] - at;
      if (t <= old_to_ms || t > search_to_ms + c.designed_retraces * retrace_ms) continue;
      const auto fresh = std::count_if(colours.begin(), colours.end(),
                                       [&](std::uint32_t v) { return old_colours.count(v) == 0; });
      const auto top_left = static_cast<std::size_t>(std::count(colours.begin(), colours.end(), top));
      if (fresh <= 100 && (top_fewest == 0 || top_left * 4 >= top_fewest)) continue;
      const double shown =
          k > 0 && !exact_frames ? (pictures.times[k - 1] + pictures.times[k]) / 2.0 : pictures.times[k];
      out.push_back({c.order, at, shown, k, shown - at - c.designed_retraces * retrace_ms});
      grab_gap = k > 0 ? pictures.times[k] - pictures.times[k - 1] : 0.0;
      seen = true;
      break;
    }
    // A grab every 2.5 ms was asked for; the change lies between two.
    if (!exact_frames) {
      const double gap = seen ? grab_gap : longest_grab_gap(pictures.times, spans[i].first, spans[i].second);
      if (gap > 8.0 || longest_grab_gap(pictures.times, spans[i].first, spans[i].second) > 100.0) {
        f.unmeasured = "the screen was grabbed " + std::to_string(std::lround(gap)) + " ms apart at the " + c.what;
        return f;
      }
    }
    if (!seen || old_frames == 0) {
      f.fault = std::string("no change found for the ") + c.what;
      return f;
    }
  }
  f.offsets = out;
  return f;
}

struct Summary {
  double mean = 0, lowest = 0, highest = 0;
};
Summary summarise(const std::vector<Offset>& offsets) {
  Summary s;
  if (offsets.empty()) return s;
  s.lowest = offsets.front().offset_ms;
  s.highest = offsets.front().offset_ms;
  for (const Offset& o : offsets) {
    s.mean += o.offset_ms;
    s.lowest = std::min(s.lowest, o.offset_ms);
    s.highest = std::max(s.highest, o.offset_ms);
  }
  s.mean /= static_cast<double>(offsets.size());
  return s;
}

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(ZED_BINARY_DIR) / "sync-scratch" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const auto bytes = click_module(16);
  std::ofstream(dir / "ZEDORI.MOD", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return dir;
}

// A private directory in the system's temporary folder, removed with the
// object; the sound server's socket path must stay short.
class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "zedoriay-sound-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

bool wait_for_exit(pid_t pid, int& status, double seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < give_up) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// libdbus, which SDL starts with its video, keeps a buffer it never frees
// when no session bus answers, and libpulse keeps one block (88 bytes)
// when its server dies under a connection; a build with LeakSanitizer
// would turn exit code 0 into a failure for them alone.
std::string leak_check_environment() {
  static const std::string suppressions = [] {
    const fs::path p = fs::path(ZED_BINARY_DIR) / "sync-scratch" / "lsan.supp";
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "leak:libdbus-1.so\nleak:libpulse.so\n";
    return p.string();
  }();
  return "LSAN_OPTIONS=suppressions=" + suppressions + ":print_suppressions=0";
}

// The program in a 320 x 240 window on a screen of that size, its sound
// through the private server; the environment as a viewer's desktop has it
// (no SDL audio driver chosen: the card's own PulseAudio stream plays).
std::vector<std::string> window_environment(const test::XServer& x, const test::SoundServer& sound) {
  std::vector<std::string> env = sound.client_environment();
  env.push_back("DISPLAY=" + x.display());
  env.push_back("SDL_AUDIODRIVER=");
  env.push_back(leak_check_environment());
  if (const std::string ms = env_or("ZED_SYNC_LATENCY_MS", ""); !ms.empty()) env.push_back("PULSE_LATENCY_MSEC=" + ms);
  return env;
}

struct Capture {
  Findings findings;
  std::string trace;
  int status = -1;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program in a window, with its sound through a private server at
// the latency asked (empty: the server's default), while one FFmpeg
// records both. The run is followed until the water has faded, however
// late a loaded machine starts the song, and then ended by a stop signal.
Capture capture_run(const fs::path& dir, const std::string& latency_ms) {
  Capture c;
  const test::XServer x("320x240x24");
  TempDir server_dir;
  const test::SoundServer sound(server_dir.path());
  if (x.display().empty() || !sound.ready()) {
    c.findings.unmeasured = "no Xvfb or no PulseAudio";
    return c;
  }
  const std::string file = (dir / "capture.nut").string();
  // One process, one clock: both inputs are stamped with the wall clock.
  // The measuring process goes before others where the system lets it
  // (nice runs it all the same where it does not), and stores the grabs
  // losslessly with the cheapest coder at hand (FFV1 at 400 grabs a
  // second takes a whole core).
  const pid_t ffmpeg = test::spawn(
      {"nice", "-n", "-10", "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
       "-thread_queue_size", "4096", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "400",
       "-video_size", "320x240", "-i", x.display() + "+0,0",
       "-thread_queue_size", "4096", "-f", "pulse", "-sample_rate", "48000", "-channels", "1",
       "-fragment_size", "960", "-i", "speaker.monitor",
       "-map", "0:v", "-map", "1:a", "-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0",
       "-c:a", "pcm_s16le", "-copyts", "-fps_mode", "passthrough", "-enc_time_base", "-1", file},
      sound.client_environment(), (dir / "ffmpeg.log").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<std::string> env = window_environment(x, sound);
  if (!latency_ms.empty()) env.push_back("PULSE_LATENCY_MSEC=" + latency_ms);
  // ZED_SYNC_PROGRAM measures another build of the program.
  const std::string program = env_or("ZED_SYNC_PROGRAM", ZED_BINARY_DIR "/zedoriay");
  const fs::path trace = dir / "trace.jsonl";
  const pid_t run = test::spawn({program, "--scale", "1", "--trace", trace.string()}, env,
                                (dir / "program.log").string(), -1, dir.string());
  // Order 11 noticed; then its fade and the search after it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool ended = false;
  while (read_all(trace).find("\"ev\":\"order\",\"order\":11,") == std::string::npos && !ended &&
         std::chrono::steady_clock::now() < give_up) {
    ended = waitpid(run, &c.status, WNOHANG) == run;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    kill(run, SIGTERM);
    if (!wait_for_exit(run, c.status, 30)) {
      c.status = test::stop_child(run, SIGKILL);
      c.findings.fault = "the run did not end on a stop signal";
    }
  }
  // The capture's sound lags its pictures by the monitor's latency.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000 + std::atoi(latency_ms.c_str())));
  // On a loaded machine the encoder lags behind the grabs; it finishes
  // what it has queued before it writes the end of the file.
  test::stop_child(ffmpeg, SIGINT, 120);
  c.trace = read_all(trace);
  if (c.findings.fault.empty()) c.findings = measure(file, 1000, false);
  return c;
}

// The song's pace through the server: where the trace (real clock) notices
// each order against where libopenmpt's timeline of the module puts it,
// both counted from order 1, which removes the constant latency. Orders
// noticed by a poll only (those during a fade come late by design).
std::vector<std::pair<int, double>> pace_errors(const std::string& trace, const std::vector<std::uint8_t>& module,
                                                int last_order) {
  openmpt_module* m =
      openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
  if (m == nullptr) return {};
  std::map<int, double> noticed;
  for (const auto& e : test::events_of(test::trace_events(trace), "order")) {
    const int order = e["order"].get<int>();
    if (e["row"].get<int>() == 0 && !noticed.count(order)) noticed[order] = e["ms"].get<double>();
  }
  std::vector<std::pair<int, double>> errors;
  const double first_song = openmpt_module_set_position_order_row(m, 1, 0) * 1000.0;
  for (int order = 2; order <= last_order; ++order) {
    if (!noticed.count(1) || !noticed.count(order)) continue;
    const double song = openmpt_module_set_position_order_row(m, order, 0) * 1000.0 - first_song;
    errors.emplace_back(order, noticed[order] - noticed[1] - song);
  }
  openmpt_module_destroy(m);
  return errors;
}

void print_offsets(const char* label, const std::vector<Offset>& offsets) {
  for (const Offset& o : offsets) {
    std::printf("%s: order %2d  %+7.1f ms (click in retrace %.2f, picture at %.2f)\n", label, o.order, o.offset_ms,
                o.click_ms / retrace_ms, o.picture_ms / retrace_ms);
  }
  const Summary s = summarise(offsets);
  std::printf("%s: mean %+.1f ms, lowest %+.1f ms, highest %+.1f ms\n", label, s.mean, s.lowest, s.highest);
}

// Through the server at its default latency and at 200 and 500 ms more
// (as a Bluetooth headset adds; ZED_SYNC_LATENCY_MS measures one only).
// A capture that lost sound or grabbed the screen too seldom, which a
// starved FFmpeg does on a loaded machine, measured nothing: it is made
// again while the test's time allows, and a latency never measured is
// skipped with its reason; the program is judged on what was measured.
TEST(ViewerSyncTest, each_changed_picture_shows_at_the_first_retrace_after_its_order_is_heard) {
  if (const std::string file = env_or("ZED_SYNC_FILE", ""); !file.empty()) {
    const Findings f = measure(file, file.ends_with(".mkv") ? 0 : 1000, file.ends_with(".mkv"));
    print_offsets(file.c_str(), f.offsets);
    std::printf("%s%s\n", f.fault.c_str(), f.unmeasured.c_str());
    return;
  }
  const int runs = std::max(1, std::atoi(env_or("ZED_SYNC_RUNS", "1").c_str()));
  const std::string only = env_or("ZED_SYNC_LATENCY_MS", "");
  const std::vector<std::string> latencies = only.empty() ? std::vector<std::string>{"", "200", "500"}
                                                          : std::vector<std::string>{only};
  // Within the suite's limit for the test: a capture takes a minute or two.
  const auto no_new_capture_after = std::chrono::steady_clock::now() + std::chrono::seconds(420);
  std::vector<Offset> all;
  std::vector<std::string> unmeasured;
  for (const std::string& latency : latencies) {
    const std::string label = latency.empty() ? "default latency" : latency + " ms latency";
    for (int r = 0; r < runs; ++r) {
      Capture c;
      c.findings.unmeasured = "no time was left to capture";
      for (int attempt = 1; attempt <= 3 && std::chrono::steady_clock::now() < no_new_capture_after; ++attempt) {
        const fs::path dir = scratch("capture-" + std::to_string(getpid()));
        c = capture_run(dir, latency);
        if (c.findings.unmeasured == "no Xvfb or no PulseAudio") GTEST_SKIP() << c.findings.unmeasured;
        std::error_code ec;
        if (c.findings.unmeasured.empty() && c.findings.fault.empty()) fs::remove_all(dir, ec);
        if (c.findings.unmeasured.empty()) break;
        std::printf("%s: capture %d measured nothing: %s\n", label.c_str(), attempt, c.findings.unmeasured.c_str());
      }
      if (!c.findings.unmeasured.empty()) {
        unmeasured.push_back(label + ": " + c.findings.unmeasured);
        continue;
      }
      ASSERT_EQ(c.findings.fault, "") << label;
      ASSERT_TRUE(WIFEXITED(c.status)) << label;
      EXPECT_EQ(WEXITSTATUS(c.status), 0) << label;
      print_offsets(label.c_str(), c.findings.offsets);
      // Orders 2 to 11 are all noticed while a wait or a scene loop polls.
      // The figures are within 20 ms and a retrace of polling; the bound
      // leaves room for the underruns of a loaded machine, which delay what
      // is heard, but not for a song run 5% fast (1.2 s off by order 11).
      const auto pace = pace_errors(c.trace, click_module(16), 11);
      EXPECT_EQ(pace.size(), 10u) << label;
      for (const auto& [order, error] : pace) {
        EXPECT_LT(std::abs(error), 150.0) << label << ", order " << order;
      }
      all.insert(all.end(), c.findings.offsets.begin(), c.findings.offsets.end());
    }
  }
  for (const std::string& why : unmeasured) std::printf("not measured: %s\n", why.c_str());
  if (all.empty()) GTEST_SKIP() << "no capture could measure the program: " << unmeasured.front();
  const Summary s = summarise(all);
  print_offsets("all", all);
  RecordProperty("mean_ms", std::to_string(s.mean));
  RecordProperty("lowest_ms", std::to_string(s.lowest));
  RecordProperty("highest_ms", std::to_string(s.highest));
  // The goal is 0 to 14.3 ms for every change, a mean near 7. The bounds
  // leave each change the capture's own error (a grab every 2.5 ms; the
  // sound stamped when FFmpeg reads a 10 ms fragment, less the latency
  // the server reports then, which on a busy machine has come out 5.0 ms
  // early for one change of 18 with a mean of +6.5, and 9.7 ms early in a
  // capture whose six changes spread over 24 ms while the whole suite ran
  // beside it) and, late, a retrace that a loaded machine now and then
  // wakes the program too late for; but not a scene noticed a few ms
  // before its order is heard as a rule, which puts the mean below 2 ms,
  // nor scenes a retrace late as a rule.
  for (const Offset& o : all) {
    EXPECT_GT(o.offset_ms, -10.5) << "order " << o.order;
    EXPECT_LT(o.offset_ms, 2 * 14.3 + 5.0) << "order " << o.order;
  }
  EXPECT_GT(s.mean, 2.0);
  EXPECT_LT(s.mean, 12.5);
}

// The pace of our own tune over a whole windowed run through the server,
// for the figures (a run of two minutes; ZED_SYNC_WHOLE=1 runs it).
TEST(SongPaceTest, a_whole_run_through_the_server_keeps_the_modules_pace) {
  if (env_or("ZED_SYNC_WHOLE", "") != "1") GTEST_SKIP() << "a measurement: ZED_SYNC_WHOLE=1 runs it";
  const test::XServer x("320x240x24");
  TempDir server_dir;
  const test::SoundServer sound(server_dir.path());
  if (x.display().empty() || !sound.ready()) GTEST_SKIP() << "no Xvfb or no PulseAudio";
  const fs::path dir = fs::path(ZED_BINARY_DIR);
  const fs::path trace = dir / "sync-scratch" / "whole-run.jsonl";
  fs::create_directories(trace.parent_path());
  const pid_t run = test::spawn({ZED_BINARY_DIR "/zedoriay", "--scale", "1", "--trace", trace.string()},
                                window_environment(x, sound), "/dev/null", -1, dir.string());
  int status = -1;
  ASSERT_TRUE(wait_for_exit(run, status, 300));
  std::ifstream in(dir / "ZEDORI.MOD", std::ios::binary);
  const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto pace = pace_errors(read_text("cat '" + trace.string() + "'"), module, 11);
  double worst = 0;
  for (const auto& [order, error] : pace) {
    std::printf("pace: order %2d noticed %+6.1f ms from the module's timeline\n", order, error);
    if (std::abs(error) > std::abs(worst)) worst = error;
  }
  std::printf("pace over the whole run: worst %+.1f ms over %zu orders\n", worst, pace.size());
  EXPECT_LT(std::abs(worst), 20.0 + retrace_ms);
}

// ---------------------------------------------------------------------------
// A recording keeps the same rule in virtual time: every change shows at
// the first frame after its order's first sample in the file's own sound.

TEST(RecordingSyncTest, each_changed_picture_shows_at_the_first_frame_after_its_orders_first_sample) {
  const fs::path dir = scratch("recording");
  const std::string file = (dir / "show.mkv").string();
  const test::ProgramRun r =
      test::run_zedoriay("--record '" + file + "' --quit-at " + std::to_string(quit_retrace), dir.string(), "", 300);
  ASSERT_EQ(r.code, 0) << r.err;
  // --quit-at ends the recording where asked, in the file named.
  const std::string& kept = file;
  ASSERT_TRUE(fs::is_regular_file(kept)) << r.err;
  const Findings f = measure(kept, 0, true);
  ASSERT_EQ(f.fault + f.unmeasured, "");
  const std::vector<Offset>& offsets = f.offsets;
  ASSERT_EQ(offsets.size(), changes.size());
  print_offsets("recording", offsets);
  for (const Offset& o : offsets) {
    SCOPED_TRACE("order " + std::to_string(o.order));
    const Change& c = *std::find_if(changes.begin(), changes.end(), [&](const Change& x) { return x.order == o.order; });
    // The retrace in which the order's first sample lies, from the sample
    // number itself: samples before retrace k are k x 48000 / 70.0863.
    const auto sample = static_cast<std::uint64_t>(std::llround(o.click_ms * 48.0));
    constexpr std::uint64_t per_retrace = std::uint64_t{48'000} * 359'200;  // x 1 / 25.175 MHz
    std::uint64_t heard_in = sample * 25'175'000 / per_retrace;
    while ((heard_in + 1) * per_retrace / 25'175'000 <= sample) ++heard_in;
    const auto shown = static_cast<std::uint64_t>(std::llround(o.picture_ms / retrace_ms));
    EXPECT_EQ(shown, heard_in + 1 + static_cast<std::uint64_t>(c.designed_retraces));
  }
  std::error_code ec;
  if (!HasFailure()) fs::remove_all(dir, ec);
}

// ---------------------------------------------------------------------------
// Losing the sound server is not losing the show.


// Waits until the file holds `marker`; false after `seconds` or once the
// process has ended (then status holds how).
bool wait_for_marker(const fs::path& file, const std::string& marker, pid_t pid, int& status, double seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (read_all(file).find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= give_up || waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The run is followed to the credits and then ended by a stop signal,
// not at a fixed retrace: on a busy machine the server may start the
// song later than usual, and every scene after it with it.
TEST(SoundServerTest, a_server_killed_mid_run_leaves_the_picture_and_the_scenes_going_and_the_run_exits_0) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const test::XServer x("320x240x24");
  TempDir server_dir;
  test::SoundServer sound(server_dir.path());
  if (x.display().empty() || !sound.ready()) GTEST_SKIP() << "no Xvfb or no PulseAudio";
  const fs::path dir = scratch("killed-server");
  const fs::path trace = dir / "trace.jsonl";
  const auto started = std::chrono::steady_clock::now();
  const pid_t run = test::spawn({ZED_BINARY_DIR "/zedoriay", "--scale", "1", "--trace", trace.string()},
                                window_environment(x, sound), (dir / "program.log").string(), -1, dir.string());
  int status = -1;
  // The server goes while the picture of order 1 is up, the song playing.
  const bool dated = wait_for_marker(trace, "\"name\":\"date\"", run, status, 60);
  sound.kill_now();
  // The scenes after the loss follow the song on the clock alone.
  const bool credits = dated && wait_for_marker(trace, "\"name\":\"credits\"", run, status, 180);
  bool ended = false;
  if (dated && credits) {
    kill(run, SIGTERM);
    ended = wait_for_exit(run, status, 60);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!ended && waitpid(run, &status, WNOHANG) == 0) status = test::stop_child(run, SIGKILL);
  const std::string t = read_all(trace);
  ASSERT_TRUE(dated) << "the run did not reach the date picture";
  ASSERT_TRUE(credits) << "the scenes did not reach the credits after the server went; the trace ends:\n"
                       << t.substr(t.size() > 600 ? t.size() - 600 : 0);
  ASSERT_TRUE(ended) << "the run froze";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const char* scene : {"zedoriay", "light", "cake", "ripple"}) {
    EXPECT_NE(t.find("\"name\":\"" + std::string(scene) + "\""), std::string::npos) << scene;
  }
  const auto events = test::trace_events(t);
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back()["ev"], "exit");
  EXPECT_EQ(events.back()["code"], 0);
  // The retraces kept their pace: the run lasted as long as its retraces,
  // and its start and end took moments.
  const auto retraces = events.back()["t"].get<std::uint64_t>();
  const double expected = static_cast<double>(retraces) * retrace_ms / 1000.0;
  EXPECT_GT(seconds, expected - 1.0);
  EXPECT_LT(seconds, expected + 5.0);
  EXPECT_EQ(test::other_children(x.pid()), std::vector<pid_t>{}) << "a process was left behind";
  std::printf("run of %llu retraces took %.2f s (%.2f s due)\n", static_cast<unsigned long long>(retraces), seconds,
              expected);
}

TEST(SoundServerTest, without_a_server_the_run_falls_back_and_says_so_in_one_line) {
  const test::XServer x("320x240x24");
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  const fs::path dir = scratch("no-server");
  // A server address where nothing listens, and SDL left to choose.
  const pid_t run = test::spawn({ZED_BINARY_DIR "/zedoriay", "--scale", "1", "--quit-at", "80"},
                                {"DISPLAY=" + x.display(), "PULSE_SERVER=unix:" + (dir / "nothing").string(),
                                 "SDL_AUDIODRIVER=", leak_check_environment()},
                                (dir / "program.log").string(), -1, dir.string());
  int status = -1;
  ASSERT_TRUE(wait_for_exit(run, status, 60));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The program's own lines (the intro's console shares the log), and
  // none of ALSA's account of its search for a card.
  std::vector<std::string> said;
  std::istringstream log(read_all(dir / "program.log"));
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with("zedoriay:")) said.push_back(line);
    EXPECT_FALSE(line.starts_with("ALSA lib")) << line;
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].starts_with("zedoriay: no sound server")) << said[0];
  std::printf("%s\n", said[0].c_str());
}

}  // namespace
}  // namespace zed
