// Where the program finds its module, and the three places that list its
// options (--help, the manual page, the README), which must agree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/man_page.hpp"
#include "app/module_location.hpp"
#include "app/options.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(ZED_BINARY_DIR) / "install-test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "M.K.";
}

// The current directory for the life of the object.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path before_;
};

TEST(ModuleLocationTest, takes_the_first_place_that_holds_the_module) {
  // A tree as installed: prefix/bin/zedoriay and prefix/share/zedoriay.
  struct Case {
    const char* name;
    bool here, beside, installed;
    std::optional<std::string> named;
    const char* expect;  // relative to the test's root; "" for not found
  };
  const Case cases[] = {
      {"current folder first", true, true, true, std::nullopt, "ZEDORI.MOD"},
      {"beside the program next", false, true, true, std::nullopt, "prefix/bin/ZEDORI.MOD"},
      {"installed copy last", false, false, true, std::nullopt, "prefix/share/zedoriay/ZEDORI.MOD"},
      {"nowhere", false, false, false, std::nullopt, ""},
      {"a named file wins", true, true, true, std::string("mine.mod"), "mine.mod"},
      {"a named file is not replaced", true, true, true, std::string("absent.mod"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fresh_dir("locate");
    if (c.here) touch(root / "ZEDORI.MOD");
    if (c.beside) touch(root / "prefix/bin/ZEDORI.MOD");
    if (c.installed) touch(root / "prefix/share/zedoriay/ZEDORI.MOD");
    touch(root / "mine.mod");
    InDirectory in(root);
    const ModuleLocation found = locate_module(c.named, root / "prefix/bin");
    EXPECT_EQ(found.found, *c.expect != '\0');
    if (found.found) {
      EXPECT_TRUE(fs::equivalent(found.path, root / c.expect)) << found.path;
    } else if (c.named) {
      EXPECT_EQ(found.path, *c.named);
      EXPECT_EQ(module_not_found(found), "");
    } else {
      // Not found: the intro tries the current folder, as it always did,
      // and the user is told every place looked in.
      EXPECT_EQ(found.path, "ZEDORI.MOD");
      EXPECT_EQ(module_not_found(found), "no ZEDORI.MOD found; looked in ./ZEDORI.MOD, " +
                                             (root / "prefix/bin/ZEDORI.MOD").string() + " and " +
                                             (root / "prefix/share/zedoriay/ZEDORI.MOD").string());
    }
  }
}

TEST(ModuleLocationTest, an_unplayable_entry_in_the_current_folder_is_not_passed_over) {
  const fs::path root = fresh_dir("shadow");
  fs::create_directory(root / "ZEDORI.MOD");
  touch(root / "prefix/share/zedoriay/ZEDORI.MOD");
  InDirectory in(root);
  const ModuleLocation found = locate_module(std::nullopt, root / "prefix/bin");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.path, "ZEDORI.MOD");
}

// A copy of the program alone in a folder, run from an empty one: no place
// holds the module.
TEST(ModuleLocationTest, without_a_module_anywhere_the_intro_says_so_and_stderr_names_the_places) {
  const fs::path root = fresh_dir("alone");
  fs::create_directories(root / "bin");
  fs::create_directories(root / "empty");
  fs::copy_file(fs::path(ZED_BINARY_DIR) / "zedoriay", root / "bin/zedoriay");
  const std::string command = "cd '" + (root / "empty").string() + "' && '" + (root / "bin/zedoriay").string() +
                              "' --headless >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream out(root / "empty/out.txt", std::ios::binary), err(root / "empty/err.txt");
  std::stringstream o, e;
  o << out.rdbuf();
  e << err.rdbuf();
  EXPECT_EQ(o.str(), "Unable to load ZEDORI.MOD...\r\n\a");
  EXPECT_EQ(e.str(), "zedoriay: no ZEDORI.MOD found; looked in ./ZEDORI.MOD, " + (root / "bin/ZEDORI.MOD").string() +
                         " and " + (root / "share/zedoriay/ZEDORI.MOD").string() + "\n");
}

// The option lines as the manual page shows them, read back from its roff.
std::string man_page_options(const std::string& page) {
  std::istringstream in(page);
  std::string line, lines, pending;
  bool inside = false;
  const auto plain = [](std::string s) {
    for (const char* code : {"\\-", "\\e"}) {
      const std::string c = code;
      const std::string to = c == "\\-" ? "-" : c == "\\e" ? "\\" : "";
      for (std::size_t at = 0; (at = s.find(c, at)) != std::string::npos; at += to.size()) s.replace(at, c.size(), to);
    }
    return s;
  };
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH OPTIONS";
    } else if (inside && line.rfind(".B ", 0) == 0) {
      pending = "  " + plain(line.substr(3));
    } else if (inside && line.rfind(".BI \"", 0) == 0) {
      // .BI "NAME " ARGUMENT
      const std::size_t close = line.find('"', 5);
      pending = "  " + plain(line.substr(5, close - 5)) + plain(line.substr(close + 2));
    } else if (inside && line != ".TP" && !pending.empty()) {
      pending.resize(std::max<std::size_t>(22, pending.size() + 1), ' ');
      lines += pending + plain(line) + "\n";
      pending.clear();
    }
  }
  return lines;
}

TEST(ManPageTest, lists_the_options_of_help_and_the_readme) {
  std::ifstream built(ZED_BINARY_DIR "/zedoriay.6");
  ASSERT_TRUE(built) << "the build writes zedoriay.6";
  std::stringstream page;
  page << built.rdbuf();
  EXPECT_EQ(man_page_options(page.str()), option_lines());
  EXPECT_EQ(page.str(), man_page(ZED_VERSION, ZED_RELEASE_DATE)) << "zedoriay.6 is made from this table";
  // The README against --help is OptionsTest's; man renders the page
  // without a warning where it is installed.
  if (std::system("command -v man >/dev/null 2>&1") == 0) {
    const std::string command = "MANWIDTH=80 man --warnings -l '" ZED_BINARY_DIR "/zedoriay.6' 2>&1 >/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string warnings;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) warnings += buf;
    pclose(p);
    EXPECT_EQ(warnings, "");
  }
}

}  // namespace
}  // namespace zed
