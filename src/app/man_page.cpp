#include "app/man_page.hpp"

#include "app/options.hpp"

namespace zed {
namespace {

// Text as roff shows it literally: a hyphen as a minus sign (options are
// typed with it), a backslash escaped, a line never starting with a
// control character.
std::string roff(std::string_view text) {
  std::string s;
  for (const char c : text) {
    if (c == '-') {
      s += "\\-";
    } else if (c == '\\') {
      s += "\\e";
    } else {
      s += c;
    }
  }
  if (!s.empty() && (s[0] == '.' || s[0] == '\'')) s.insert(0, "\\&");
  return s;
}

// Each paragraph of the help's description (blank-line separated), as
// roff text.
std::string paragraphs(std::string_view text) {
  std::string s;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    s += line.empty() ? ".PP\n" : roff(line) + "\n";
    start = end + 1;
  }
  return s;
}

}  // namespace

std::string man_page(std::string_view version, std::string_view date) {
  std::string s;
  s += ".TH ZEDORIAY 6 \"" + std::string(date) + "\" \"zedoriay " + std::string(version) + "\" \"Games\"\n";
  // File and option names are never broken across lines.
  s += ".nh\n";
  s += ".SH NAME\nzedoriay \\- a birthday greeting intro for the PC, with its own music\n";
  s += ".SH SYNOPSIS\n.B zedoriay\n.RI [ options ]\n";
  s += ".SH DESCRIPTION\n" + paragraphs(program_description());
  s += ".SH OPTIONS\n";
  for (const OptionSpec& spec : option_table()) {
    if (spec.hidden) continue;
    // The name in bold, its argument in italics.
    s += spec.argument.empty() ? ".TP\n.B " + roff(spec.name)
                               : ".TP\n.BI \"" + roff(spec.name) + " \" " + roff(spec.argument);
    s += "\n" + roff(spec.help) + "\n";
  }
  s += ".SH KEYS\n"
       ".TP\n.B Esc\ncuts the candle and water scenes short\n"
       ".TP\n.BR F11 \" or \" Alt+Enter\ntoggles full screen in a window\n"
       ".TP\nany key\nends the closing message in a window (it stays at most 10 seconds)\n";
  s += ".SH FILES\n" + paragraphs(module_search_text());
  s += ".SH EXIT STATUS\n"
       ".TP\n.B 0\nthe intro ran, however it ended (its end, Esc, a closed window, a signal, \\-\\-quit\\-at),"
       " or its music could not be loaded, as the intro always ended\n"
       ".TP\n.B 1\nan output it was asked for could not be made (a window, the trace, a snapshot, the recording)\n"
       ".TP\n.B 2\nthe command line is wrong, or names outputs that cannot be meant\n";
  s += ".SH NOTES\n"
       "Where no sound can be played (no sound server, no device), the intro says, as it always did, "
       "\"Cannot initialize sound driver... Need SB,SBPRO, or GUS...\" and runs in silence, each scene "
       "at its silent pace.\n";
  s += ".SH EXAMPLES\n"
       ".TP\n.B zedoriay\nplays the intro in a window, with sound\n"
       ".TP\n.B zedoriay \\-\\-record zedoriay.mp4\nrecords the whole intro into a video file\n"
       ".TP\n.B zedoriay \\-\\-headless \\-\\-trace \\-\nruns it without a window as fast as possible,"
       " its events on standard output\n";
  return s;
}

}  // namespace zed
