/*
 * Carries out the commands that print or draw the chosen greeting. run_greeting_command tests
 * --dump-greeting first, so that one wins when both are given. The pictures are all drawn in
 * memory, then written one after another through write_file, so a failure part way leaves the
 * earlier ones in the folder. Failures go through report and become exit code 1.
 */
#include "app/greeting_commands.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/run.hpp"
#include "art/greeting_pictures.hpp"
#include "greeting/dump_greeting.hpp"
#include "intro/texts.hpp"
#include "platform/media/output_file.hpp"

namespace zed {
namespace {

// The six pictures under the names of what they show.
constexpr const char* picture_files[] = {"font.bmp", "date.bmp", "zedoriay.bmp", "name.bmp", "backdrop.bmp", "cake.bmp"};

// Writes to the temporary path of an OutputFile and calls commit() only once the stream has closed
// without an error.
Result<> write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  Result<std::unique_ptr<OutputFile>> file = OutputFile::create(path);
  if (!file) return Failure{"cannot write " + path + ": " + file.error()};
  {
    std::ofstream out(file.value()->temporary_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed by hand before the test: buffered bytes may fail to reach the disk only now, and the
    // destructor would drop that error.
    out.close();
    if (!out) return Failure{"cannot write " + path + ": " + std::strerror(errno)};
  }
  if (Result<> committed = file.value()->commit(); !committed) return Failure{"cannot write " + path + ": " + committed.error()};
  return {};
}

int write_pictures(const std::string& folder, const Greeting& g) {
  std::error_code error;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) {
    report("cannot make the folder " + folder + ": " + error.message());
    return 1;
  }
  const PictureSet pictures = draw_pictures(picture_texts(g));
  // Names and pictures are paired by index alone, so picture_files must keep the order of
  // pictures.bmp and have an entry for each of them.
  for (std::size_t i = 0; i < pictures.bmp.size(); ++i) {
    const Result<> written = write_file((std::filesystem::path(folder) / picture_files[i]).string(), pictures.bmp[i]);
    if (!written) {
      report(written.error());
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::optional<int> run_greeting_command(const Options& options, const ChosenGreeting& chosen) {
  if (options.dump_greeting) {
    Greeting shown = chosen.greeting;
    // The music a file would name for this run, wherever the file is put.
    if (options.music_file) shown.music = std::filesystem::absolute(*options.music_file).string();
    const std::string text = dump_greeting(shown);
    // Output to stdout may sit in its buffer, so a full disk can show up only at the flush; both
    // results are needed to call it printed.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      report(std::string("cannot write the greeting: ") + std::strerror(errno));
      return 1;
    }
    return 0;
  }
  if (options.write_pictures) return write_pictures(*options.write_pictures, chosen.greeting);
  return std::nullopt;
}

}  // namespace zed
