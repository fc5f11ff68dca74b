// Recordings: the files are read back with FFmpeg's own demuxers and
// decoders, and the lossless ones are compared with the frames and the
// snapshots they came from, pixel for pixel and sample for sample.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/default_palettes.hpp"
#include "display/dac_colour.hpp"
#include "media_reader.hpp"
#include "platform/media/canvas_scaler.hpp"
#include "platform/media/media_encoder.hpp"
#include "platform/media/picture_schedule.hpp"
#include "platform/headless/png_writer.hpp"
#include "platform/media/recorder.hpp"
#include "text/text_renderer.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

namespace fs = std::filesystem;

constexpr double frame_seconds = 1.0 / RetraceClock::retraces_per_second;

// A fresh directory under the build tree for one test.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(ZED_BINARY_DIR) / "recorder-test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

using Picture = DecodedPicture;

// A graphics frame whose every pixel and palette entry differ from their
// neighbours, so that a shifted, swapped or blurred block shows.
Frame graphics_frame(std::uint64_t retrace, std::uint8_t seed) {
  Frame f;
  f.retrace = retrace;
  f.mode = mode::graphics_13h;
  for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 320 * 13 + seed) & 0xFFu);
  for (std::size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = static_cast<std::uint8_t>((i * 5 + seed) & 0x3Fu);
  return f;
}

Frame text_frame(std::uint64_t retrace) {
  Frame f;
  f.retrace = retrace;
  f.mode = mode::text_03h;
  f.dac = default_text_palette();
  for (const char c : std::string("Joyeux anniversaire !\r\n")) f.text.put(static_cast<std::uint8_t>(c), 0x1E);
  return f;
}

// What a 320 x 200 frame must look like in the recording: 5 x 6 blocks.
std::uint32_t expected_graphics_pixel(const Picture& small, int x, int y) { return small.at(x / 5, y / 6); }

// And a 640 x 400 text screen: rows tripled, every two columns become
// five with their average in the middle.
std::uint32_t expected_text_pixel(const Picture& text, int x, int y) {
  const int pair = x / 5;
  const std::uint32_t a = text.at(2 * pair, y / 3);
  const std::uint32_t b = text.at(2 * pair + 1, y / 3);
  switch (x % 5) {
    case 0:
    case 1:
      return a;
    case 2: {
      std::uint32_t v = 0;
      for (int shift : {0, 8, 16}) v |= (((a >> shift & 0xFFu) + (b >> shift & 0xFFu)) / 2u) << shift;
      return v;
    }
    default:
      return b;
  }
}

// Counts the pixels of a recorded picture that differ from the frame it
// was made of (given as it was shown: 320 x 200 or 640 x 400).
int mismatches(const Picture& recorded, const Picture& shown) {
  EXPECT_EQ(recorded.error, "");
  if (recorded.width != record_width || recorded.height != record_height) return -1;
  int bad = 0;
  const bool text = shown.width == text_pixels_wide;
  for (int y = 0; y < record_height; ++y) {
    for (int x = 0; x < record_width; ++x) {
      const std::uint32_t want = text ? expected_text_pixel(shown, x, y) : expected_graphics_pixel(shown, x, y);
      if (recorded.at(x, y) != want) ++bad;
    }
  }
  return bad;
}

Picture shown_picture(const Frame& f) {
  Picture p;
  if (f.is_text()) {
    p.width = text_pixels_wide;
    p.height = text_pixels_high;
    const std::vector<std::uint8_t> rgb = render_text_rgb(f);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      p.rgb.push_back(static_cast<std::uint32_t>(rgb[i]) << 16 | static_cast<std::uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
    }
    return p;
  }
  p.width = 320;
  p.height = 200;
  for (const std::uint8_t i : f.pixels) {
    const auto level = [&](std::size_t k) { return std::uint32_t{test::dac_level_8bit[f.dac[k] & 0x3Fu]}; };
    p.rgb.push_back(level(3u * i) << 16 | level(3u * i + 1) << 8 | level(3u * i + 2));
  }
  return p;
}

TEST(RecorderTest, open_refuses_what_it_cannot_record_and_leaves_nothing_behind) {
  const fs::path dir = scratch("refuse");
  fs::create_directories(dir / "taken.mkv");
  const std::set<std::string> before = listing(dir);
  const std::vector<std::string> paths = {
      (dir / "clip.avi").string(), (dir / "clip").string(), (dir / "no-such-dir" / "clip.mp4").string(),
      (dir / "taken.mkv").string(),
  };
  for (const std::string& path : paths) {
    const auto opened = Recorder::open(path, {});
    ASSERT_FALSE(opened) << path;
    EXPECT_NE(opened.error(), "") << path;
    EXPECT_EQ(opened.error().find('\n'), std::string::npos) << opened.error();
  }
  EXPECT_EQ(listing(dir), before);
}

TEST(RecorderTest, lossless_file_keeps_every_retrace_and_the_sound_to_the_sample) {
  const fs::path dir = scratch("lossless");
  const std::string path = (dir / "clip.MKV").string();
  auto opened = Recorder::open(path, {});
  ASSERT_TRUE(opened) << opened.error();
  auto recorder = std::move(opened.value());

  // Retrace 0 in text mode, then graphics; retrace 4 brings no frame and
  // must repeat retrace 3. Sound comes for retraces 0 and 1 only (a ramp);
  // the rest of the run must be silence of the right length.
  std::vector<Frame> frames = {text_frame(0), graphics_frame(1, 1), graphics_frame(2, 2), graphics_frame(3, 3),
                               graphics_frame(5, 5)};
  std::vector<std::int16_t> ramp;
  for (std::uint64_t k = 0; k < 2; ++k) {
    const std::uint64_t n = samples_before_retrace(k + 1) - samples_before_retrace(k);
    std::vector<std::int16_t> chunk;
    for (std::uint64_t i = 0; i < 2 * n; ++i) {
      chunk.push_back(static_cast<std::int16_t>(static_cast<int>(ramp.size() + i) * 3 - 2000));
    }
    recorder->on_audio(chunk);
    ramp.insert(ramp.end(), chunk.begin(), chunk.end());
    recorder->on_frame(frames[k]);
  }
  for (std::size_t i = 2; i < frames.size(); ++i) recorder->on_frame(frames[i]);
  const auto finished = recorder->finish();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(listing(dir), std::set<std::string>{"clip.MKV"});

  const Media m = read_media(path, {0, 1, 2, 3, 4, 5});
  ASSERT_TRUE(m.opened);
  EXPECT_EQ(m.video_streams, 1);
  EXPECT_EQ(m.audio_streams, 1);
  EXPECT_EQ(m.video_codec, "ffv1");
  EXPECT_EQ(m.audio_codec, "flac");
  EXPECT_EQ(m.video_frames, 6);
  ASSERT_EQ(m.pictures.size(), 6u);
  const int shown_as[6] = {0, 1, 2, 3, 3, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(mismatches(m.pictures.at(i), shown_picture(frames[static_cast<std::size_t>(shown_as[i])])), 0) << "frame " << i;
  }

  ASSERT_EQ(m.audio_samples, static_cast<std::int64_t>(samples_before_retrace(6)));
  ASSERT_EQ(m.sound.size(), 2 * samples_before_retrace(6));
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), m.sound.begin()));
  EXPECT_TRUE(std::all_of(m.sound.begin() + static_cast<std::ptrdiff_t>(ramp.size()), m.sound.end(),
                          [](std::int16_t s) { return s == 0; }));
}

TEST(RecorderTest, an_existing_file_is_replaced_only_by_a_complete_recording) {
  const fs::path dir = scratch("replace");
  const fs::path target = dir / "clip.mp4";
  std::ofstream(target) << "older recording";
  auto contents = [&] {
    std::ifstream in(target);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Opens a recorder that must open.
  auto open = [](const fs::path& path) {
    auto opened = Recorder::open(path.string(), {});
    EXPECT_TRUE(opened) << opened.error();
    return opened ? std::move(opened.value()) : nullptr;
  };
  {
    auto dropped = open(target);
    ASSERT_NE(dropped, nullptr);
    dropped->on_frame(graphics_frame(0, 0));
    EXPECT_EQ(contents(), "older recording");
    dropped->abort();
  }
  EXPECT_EQ(contents(), "older recording");
  EXPECT_EQ(listing(dir), std::set<std::string>{"clip.mp4"});

  {
    auto forgotten = open(target);
    ASSERT_NE(forgotten, nullptr);
    forgotten->on_frame(graphics_frame(0, 0));
  }
  EXPECT_EQ(contents(), "older recording");
  EXPECT_EQ(listing(dir), std::set<std::string>{"clip.mp4"});

  auto kept = open(target);
  ASSERT_NE(kept, nullptr);
  for (std::uint64_t k = 0; k < 10; ++k) kept->on_frame(graphics_frame(k, static_cast<std::uint8_t>(k)));
  ASSERT_TRUE(kept->finish());
  EXPECT_EQ(listing(dir), std::set<std::string>{"clip.mp4"});
  EXPECT_EQ(read_media(target.string()).video_frames, 10);
  // Readable by others as any file the user makes, not private as a temporary file.
  EXPECT_NE(fs::status(target).permissions() & fs::perms::others_read, fs::perms::none);
}

// The settings docs/recording.md gives, read back from the files' own
// headers: FFV1's global header, and the options line x264 writes into
// its stream.
TEST(RecorderTest, files_are_coded_with_the_documented_settings) {
  const fs::path dir = scratch("settings");
  for (const char* name : {"clip.mkv", "clip.mp4"}) {
    auto opened = Recorder::open((dir / name).string(), {});
    ASSERT_TRUE(opened) << opened.error();
    for (std::uint64_t k = 0; k < 4; ++k) opened.value()->on_frame(graphics_frame(k, static_cast<std::uint8_t>(k)));
    const auto finished = opened.value()->finish();
    ASSERT_TRUE(finished) << finished.error();
  }
  const CoderSettings mkv = read_coder_settings((dir / "clip.mkv").string());
  ASSERT_TRUE(mkv.opened);
  EXPECT_EQ(mkv.codec, "ffv1");
  EXPECT_EQ(mkv.ffv1_version, 3);
  EXPECT_EQ(mkv.ffv1_slices, 16);
  EXPECT_EQ(mkv.ffv1_slice_crc, 1);
  EXPECT_EQ(mkv.ffv1_coder, 0);

  const CoderSettings mp4 = read_coder_settings((dir / "clip.mp4").string());
  ASSERT_TRUE(mp4.opened);
  EXPECT_EQ(mp4.codec, "h264");
  EXPECT_EQ(mp4.profile, 100);  // High
  // The frame threads follow the cores (1.5 each, at most 5).
  std::string threads;
  for (const MediaSetting& setting : media_format_for("clip.mp4")->video_settings) {
    if (std::string(setting.name) == "threads") threads = setting.value;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  const int cores = CPU_COUNT(&cpus);
  EXPECT_EQ(threads, std::to_string(std::clamp(cores * 3 / 2, 1, 5)));
  const std::map<std::string, std::string> documented = {
      {"rc", "crf"},          {"crf", "15.0"},         {"cabac", "1"},             {"bframes", "3"},
      {"ref", "5"},           {"threads", threads},    {"lookahead_threads", "2"}, {"sliced_threads", "0"},
      {"rc_lookahead", "10"}, {"mbtree", "1"},         {"weightp", "1"},           {"subme", "0"},
      {"me", "umh"},          {"analyse", "0x3:0x133"},
  };
  for (const auto& [key, value] : documented) {
    EXPECT_EQ(mp4.x264.count(key) != 0 ? mp4.x264.at(key) : "(none)", value) << key;
  }
}

// Which retraces become pictures, for patterns of changes ('C') and
// repeats ('.'), with the encoder's two B-frame pictures of delay and
// holds of at most 8 retraces.
std::vector<std::int64_t> coded_retraces(const std::string& pattern) {
  PictureSchedule schedule(2, 8);
  std::vector<std::int64_t> coded;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const auto& due = schedule.arrive(static_cast<std::int64_t>(k), pattern[k] == 'C');
    coded.insert(coded.end(), due.begin(), due.end());
  }
  const auto& due = schedule.finish();
  coded.insert(coded.end(), due.begin(), due.end());
  return coded;
}

TEST(PictureScheduleTest, a_repeat_is_held_within_the_bounds_of_the_file_times) {
  // Every change, the first and last three retraces, the two before every
  // change after a hold, and no hold of more than 8 retraces.
  EXPECT_EQ(coded_retraces("C..C......C"), (std::vector<std::int64_t>{0, 1, 2, 3, 8, 9, 10}));
  EXPECT_EQ(coded_retraces("CCC" + std::string(20, '.') + "C"), (std::vector<std::int64_t>{0, 1, 2, 8, 9, 10, 16, 17, 18, 21, 22, 23}));
  EXPECT_EQ(coded_retraces("CCCC.C"), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  const std::vector<std::string> patterns = {"C", "C.", "CC.......CC..C...", "C" + std::string(40, '.'), "C.C.C.C.C.C..C..C..C",
                                             "C...C.........C."};
  for (const std::string& pattern : patterns) {
    const std::vector<std::int64_t> coded = coded_retraces(pattern);
    const auto n = static_cast<std::int64_t>(pattern.size());
    ASSERT_FALSE(coded.empty()) << pattern;
    EXPECT_TRUE(std::is_sorted(coded.begin(), coded.end())) << pattern;
    EXPECT_EQ(std::adjacent_find(coded.begin(), coded.end()), coded.end()) << pattern;
    for (std::int64_t k = 0; k < n; ++k) {
      const bool must = pattern[static_cast<std::size_t>(k)] == 'C' || k < 3 || k >= n - 3;
      if (must) {
        EXPECT_TRUE(std::binary_search(coded.begin(), coded.end(), k)) << pattern << " at " << k;
      }
    }
    for (std::size_t i = 1; i < coded.size(); ++i) EXPECT_LE(coded[i] - coded[i - 1], 8) << pattern;
  }
}

// A flat grey picture of the given 6-bit level.
Frame grey_frame(std::uint64_t retrace, std::uint8_t level) {
  Frame f;
  f.retrace = retrace;
  f.mode = mode::graphics_13h;
  f.pixels.fill(0);
  f.dac.fill(0);
  f.dac[0] = f.dac[1] = f.dac[2] = level;
  return f;
}

// An .mp4 codes a repeated picture once and shows it until the next one:
// every retrace shows its own picture, through a hold longer than
// readers allow between a picture's decoding and showing times, and the
// file is as long in decoding times as in showing times.
TEST(RecorderTest, an_mp4_shows_a_held_picture_until_the_next_one) {
  const fs::path dir = scratch("held");
  const std::string path = (dir / "held.mp4").string();
  // Retrace and level of each change; the last retrace repeats the one
  // before it, so the video ends just after a change that ends a hold.
  const std::vector<std::pair<std::uint64_t, std::uint8_t>> changes = {{0, 10}, {1, 20}, {2, 30}, {41, 40}, {1000, 50}};
  constexpr std::uint64_t retraces = 1002;
  {
    auto opened = Recorder::open(path, {});
    ASSERT_TRUE(opened) << opened.error();
    for (const auto& [k, level] : changes) opened.value()->on_frame(grey_frame(k, level));
    opened.value()->on_frame(grey_frame(retraces - 1, 50));
    const auto finished = opened.value()->finish();
    ASSERT_TRUE(finished) << finished.error();
  }
  const Media m = read_media(path);
  EXPECT_LT(m.video_frames, 100);
  EXPECT_NEAR(m.video_end, static_cast<double>(retraces) * frame_seconds, 0.002);
  EXPECT_NEAR(m.video_duration, static_cast<double>(retraces) * frame_seconds, 0.002);
  EXPECT_NEAR(m.frame_rate, 70.086, 0.001);

  const std::vector<ShownPicture> shown = read_shown_pictures(path);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const ShownPicture& a, const ShownPicture& b) { return a.time < b.time; }));
  EXPECT_NEAR(shown.front().time, 0.0, 0.001);
  std::size_t at = 0;
  std::size_t change = 0;
  int wrong = 0;
  for (std::uint64_t k = 0; k < retraces; ++k) {
    const double time = static_cast<double>(k) * frame_seconds;
    while (at + 1 < shown.size() && shown[at + 1].time <= time + frame_seconds / 2) ++at;
    while (change + 1 < changes.size() && changes[change + 1].first <= k) ++change;
    // Studio-range luma of the 6-bit grey level.
    const double want = 16.0 + 219.0 * test::dac_level_8bit[changes[change].second] / 255.0;
    if (std::abs(shown[at].luma - want) > 2.0 && ++wrong <= 5) ADD_FAILURE() << "retrace " << k << " shows luma " << shown[at].luma << ", not " << want;
  }
  EXPECT_EQ(wrong, 0);
}

// A setting that no component takes would silently do nothing: the
// encoder refuses to start instead, and names it.
TEST(RecorderTest, a_setting_no_component_takes_is_refused_at_start) {
  const fs::path dir = scratch("unknown-setting");
  struct Case {
    const char* file;
    std::vector<MediaSetting> MediaFormat::*list;
    MediaSetting setting;
  };
  const std::vector<Case> cases = {
      {"a.mkv", &MediaFormat::video_settings, {"crf", "16"}},          // an x264 setting given to FFV1
      {"b.mp4", &MediaFormat::video_settings, {"slicecrc", "1"}},      // and the other way round
      {"c.mp4", &MediaFormat::audio_settings, {"lpc_type", "cholesky"}},  // FLAC's, given to AAC
      {"d.mkv", &MediaFormat::muxer_settings, {"movflags", "+faststart"}},  // an MP4 muxer setting
  };
  for (const Case& c : cases) {
    MediaFormat format = *media_format_for(c.file);
    (format.*c.list).push_back(c.setting);
    const auto opened = MediaEncoder::open(format, (dir / c.file).string(), c.file);
    ASSERT_FALSE(opened) << c.setting.name;
    EXPECT_NE(opened.error().find(c.setting.name), std::string::npos) << opened.error();
    EXPECT_EQ(opened.error().find('\n'), std::string::npos) << opened.error();
  }
}

// The canvas is drawn only when what it shows changes: the pixels, a
// colour, the mode, or in text mode the blink phase of the cursor.
TEST(CanvasScalerTest, draws_only_when_the_picture_changes) {
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(record_width) * record_height);
  CanvasScaler scaler;
  auto draw = [&](const Frame& f) { return scaler.draw(f, canvas, static_cast<std::size_t>(record_width)); };
  Frame f = graphics_frame(0, 1);
  EXPECT_TRUE(draw(f));
  f.retrace = 1;
  EXPECT_FALSE(draw(f));
  f.dac[3 * 200 + 1] ^= 0x01u;  // one colour that the frame shows
  EXPECT_TRUE(draw(f));
  f.pixels[63999] ^= 0x01u;
  EXPECT_TRUE(draw(f));
  EXPECT_FALSE(draw(f));
  // The lower-right pixel is the last 5 x 6 block of the canvas.
  f.pixels[63999] = 200;
  f.dac[600] = 63;
  f.dac[601] = 0;
  f.dac[602] = 21;
  EXPECT_TRUE(draw(f));
  const std::uint32_t corner = 0xFF0055u;
  EXPECT_EQ(canvas[static_cast<std::size_t>(record_width) * (record_height - 6) + record_width - 5], corner);
  EXPECT_NE(canvas[static_cast<std::size_t>(record_width) * (record_height - 7) + record_width - 5], corner);
  EXPECT_NE(canvas[static_cast<std::size_t>(record_width) * (record_height - 6) + record_width - 6], corner);
  EXPECT_EQ(canvas.back(), corner);

  Frame t = text_frame(0);
  t.text.attrs[static_cast<std::size_t>(t.text.cursor_row * TextScreen::columns + t.text.cursor_column)] = 0x1E;
  EXPECT_TRUE(draw(t));
  t.retrace = 7;  // the cursor still lit
  EXPECT_FALSE(draw(t));
  t.retrace = 8;  // and now dark
  EXPECT_TRUE(draw(t));
  EXPECT_TRUE(draw(f));
}

using test::ProgramRun;

// Runs the built program in the build directory, where the module is.
ProgramRun run_program(const std::string& args) { return test::run_zedoriay(args); }

// Refusals come before the run; a run that ends before its first frame
// leaves no file that would not play.
TEST(RecordProgramTest, a_failure_is_one_line_a_nonzero_exit_and_no_file) {
  const fs::path dir = scratch("program-refuse");
  const struct {
    std::string args;
    int code;
  } cases[] = {
      // Misuse: the first line says what --record needs, then the usage.
      {"--record '" + (dir / "clip.webm").string() + "'", 2},
      {"--record '" + (dir / "missing" / "clip.mkv").string() + "'", 1},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    if (c.code == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(r.err.rfind("zedoriay: ", 0), 0u) << r.err;
  }
  // Ended before its first frame: nothing to keep, said in one line.
  const ProgramRun r = run_program("--quit-at 0 --record '" + (dir / "clip.mp4").string() + "'");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(listing(dir), std::set<std::string>{});
}

// --quit-at ends the recording where the user asked, in the file asked
// for: one picture per retrace before the quit, and exactly as much sound.
TEST(RecordProgramTest, quit_at_gives_a_complete_file_in_both_formats) {
  const fs::path dir = scratch("program-quit");
  struct Case {
    const char* file;
    std::uint64_t retraces;
    const char* video;
    const char* pixels;
    const char* audio;
  };
  for (const Case& c : {Case{"clip.mp4", 300, "h264", "yuv420p", "aac"}, Case{"clip.mkv", 560, "ffv1", "bgr0", "flac"}}) {
    const std::string path = (dir / c.file).string();
    const ProgramRun r = run_program("--record '" + path + "' --quit-at " + std::to_string(c.retraces));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << c.file;
    EXPECT_EQ(listing(dir).count((fs::path(c.file).stem()).string() + ".partial" + fs::path(c.file).extension().string()), 0u);
    const Media m = read_media(path);
    ASSERT_TRUE(m.opened) << c.file;
    EXPECT_EQ(m.video_streams, 1);
    EXPECT_EQ(m.audio_streams, 1);
    EXPECT_EQ(m.video_codec, c.video);
    EXPECT_EQ(m.pixel_format, c.pixels);
    EXPECT_EQ(m.audio_codec, c.audio);
    EXPECT_EQ(m.width, 1600);
    EXPECT_EQ(m.height, 1200);
    EXPECT_EQ(m.sample_rate, 48000);
    EXPECT_EQ(m.channels, 2);
    EXPECT_NEAR(m.frame_rate, 70.086, 0.001) << c.file;
    // The .mkv codes every retrace; the .mp4 holds a repeated picture.
    if (c.video == std::string("ffv1")) {
      EXPECT_EQ(m.video_frames, static_cast<std::int64_t>(c.retraces)) << c.file;
    } else {
      EXPECT_LE(m.video_frames, static_cast<std::int64_t>(c.retraces)) << c.file;
      EXPECT_NEAR(m.video_duration, static_cast<double>(c.retraces) * frame_seconds, 0.002) << c.file;
    }
    EXPECT_NEAR(m.video_end, static_cast<double>(c.retraces) * frame_seconds, 0.002) << c.file;
    EXPECT_NEAR(m.audio_end, m.video_end, frame_seconds) << c.file;
    if (m.sound.empty()) continue;
    // Lossless sound: the song starts in the retrace after the one in
    // which it is played (471 on this timeline), silence before it.
    ASSERT_EQ(m.audio_samples, static_cast<std::int64_t>(samples_before_retrace(c.retraces)));
    const auto start = m.sound.begin() + static_cast<std::ptrdiff_t>(2 * samples_before_retrace(472));
    EXPECT_TRUE(std::all_of(m.sound.begin(), start, [](std::int16_t s) { return s == 0; }));
    EXPECT_FALSE(std::all_of(start, m.sound.end(), [](std::int16_t s) { return s == 0; }));
  }
}

// The raw frames for the recording benchmark: one 640 x 400 rgb24 picture
// and exactly the recording's sound per retrace; a tool, not in --help.
TEST(RecordProgramTest, dump_frames_writes_one_raw_picture_and_the_sound_per_retrace) {
  const fs::path dir = scratch("program-dump");
  const ProgramRun r = run_program("--quit-at 500 --dump-frames '" + (dir / "show").string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir / "show.rgb"), 500u * 640u * 400u * 3u);
  EXPECT_EQ(fs::file_size(dir / "show.pcm"), samples_before_retrace(500) * 4u);
  EXPECT_EQ(run_program("--help").out.find("--dump-frames"), std::string::npos);
}

// The whole silent run: every retrace a frame, the closing message held,
// silence of the run's exact length, and frames equal to the program's
// own snapshots of the same retraces.
TEST(RecordProgramTest, whole_silent_run_matches_its_snapshots_pixel_for_pixel) {
  const fs::path dir = scratch("program-whole");
  const std::vector<std::int64_t> at = {0, 40, 300, 1100, 1700, 2300, 2480, 2600};
  std::string args = "--no-sound --trace-frames --trace '" + (dir / "trace.jsonl").string() + "' --record '" +
                     (dir / "run.mkv").string() + "'";
  for (const std::int64_t t : at) args += " --snapshot " + std::to_string(t) + ":'" + (dir / (std::to_string(t) + ".png")).string() + "'";
  const ProgramRun r = run_program(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::ifstream trace(dir / "trace.jsonl");
  std::int64_t retraces = 0;
  for (std::string line; std::getline(trace, line);) retraces += line.find("\"ev\":\"frame\"") != std::string::npos ? 1 : 0;
  // The silent timeline ends at retrace 2498; the message stays ten seconds.
  EXPECT_EQ(retraces, 2499 + 701);

  const Media m = read_media((dir / "run.mkv").string(), std::set<std::int64_t>(at.begin(), at.end()));
  ASSERT_TRUE(m.opened);
  EXPECT_EQ(m.video_streams, 1);
  EXPECT_EQ(m.audio_streams, 1);
  EXPECT_EQ(m.video_frames, retraces);
  EXPECT_EQ(m.audio_samples, static_cast<std::int64_t>(samples_before_retrace(static_cast<std::uint64_t>(retraces))));
  EXPECT_TRUE(std::all_of(m.sound.begin(), m.sound.end(), [](std::int16_t s) { return s == 0; }));
  for (const std::int64_t t : at) {
    const Media snapshot = read_media((dir / (std::to_string(t) + ".png")).string(), {0}, false);
    ASSERT_EQ(snapshot.pictures.count(0), 1u) << t;
    ASSERT_EQ(m.pictures.count(t), 1u) << t;
    EXPECT_EQ(mismatches(m.pictures.at(t), snapshot.pictures.at(0)), 0) << "retrace " << t;
  }
}

}  // namespace
}  // namespace zed
