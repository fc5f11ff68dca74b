// Writes the intro's module from a text score: compose_mod SCORE OUT.MOD
//
// The score names patterns of four voices (lead, bass, pad, drums), an
// order list and the order the song loops back to; see the score itself
// for the notation. The instruments are synthesised in code. The output is
// a 31-instrument, 4-channel "M.K." module, the same bytes on every build.
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/instruments.hpp"
#include "music/mod_file.hpp"

namespace {

using zed::mod::Cell;
using zed::mod::Pattern;

// Reads the score line by line into a Score of still textual tokens, then turns those into cells
// of 64-row patterns, and writes the file once the whole module is built. The voice numbers here
// index both a pattern's token lists in Score and the channels of a module row. parse resolves
// phrases and repeats, so fill_voice sees plain tokens of the form what/length. Notes, lengths and
// row totals are checked while build fills the patterns that the order list names. Errors travel
// as exceptions to main, which prints them and returns 1.
enum Voice { lead = 0, bass = 1, pad = 2, drums = 3 };
constexpr int voices = 4;

// Instrument slots, in the order synthesised.
constexpr std::uint8_t inst_lead = 1, inst_bass = 2, inst_pad = 3, inst_kick = 4, inst_snare = 5, inst_hat = 6;
// Note numbers count semitones from C-1 = 0, as parse_note does, so these equal C-2 and C-3.
constexpr int note_c2 = 12, note_c3 = 24;

// What parse gathers. The defaults 6 and 125 are the usual module speed and tempo and hold when
// the score sets none.
struct Score {
  int speed = 6;
  int tempo = 125;
  // A zero-based index into orders, checked by build once the whole list is known.
  int loop = 0;
  std::map<std::string, std::vector<std::string>> phrases;
  // One token list per voice, indexed by Voice.
  std::map<std::string, std::array<std::vector<std::string>, voices>> patterns;
  std::vector<std::string> pattern_names;  // in the order defined
  std::vector<std::string> orders;
};

[[noreturn]] void fail(int line, const std::string& what) {
  throw std::runtime_error("score line " + std::to_string(line) + ": " + what);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Expands $phrase and the *N repeats of a token list.
void expand(const Score& score, const std::vector<std::string>& in, std::vector<std::string>& out, int line,
            int depth = 0) {
  // The depth counts phrases opened inside phrases and bounds the recursion.
  if (depth > 8) fail(line, "phrases nest too deep");
  for (const std::string& w : in) {
    std::string body = w;
    int times = 1;
    // The last star splits off the count: $riff*2 appends the phrase riff twice, and a count of 0
    // drops the token.
    if (const auto star = w.rfind('*'); star != std::string::npos) {
      body = w.substr(0, star);
      times = std::stoi(w.substr(star + 1));
    }
    for (int i = 0; i < times; ++i) {
      if (!body.empty() && body[0] == '$') {
        const auto it = score.phrases.find(body.substr(1));
        if (it == score.phrases.end()) fail(line, "unknown phrase " + body);
        expand(score, it->second, out, line, depth + 1);
      } else {
        out.push_back(body);
      }
    }
  }
}

Score parse(std::istream& in) {
  Score score;
  std::string text;
  std::string current;  // pattern being defined
  int line = 0;
  while (std::getline(in, text)) {
    // Blank and comment lines count too, so that the number in a message matches the score in an
    // editor.
    ++line;
    if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::vector<std::string> w = words(text);
    if (w.empty()) continue;
    const std::string key = w[0];
    const std::vector<std::string> rest(w.begin() + 1, w.end());
    if (key == "speed" && rest.size() == 1) {
      score.speed = std::stoi(rest[0]);
    } else if (key == "tempo" && rest.size() == 1) {
      score.tempo = std::stoi(rest[0]);
    } else if (key == "loop" && rest.size() == 1) {
      score.loop = std::stoi(rest[0]);
    } else if (key == "phrase" && rest.size() >= 2 && rest[1] == "=") {
      std::vector<std::string> tokens;
      expand(score, std::vector<std::string>(rest.begin() + 2, rest.end()), tokens, line);
      // Stored already expanded, so a phrase can use those defined above it, and redefining one of
      // them later leaves this phrase as it was.
      score.phrases[rest[0]] = tokens;
    } else if (key == "pattern" && (rest.size() == 1 || (rest.size() == 3 && rest[1] == "like"))) {
      current = rest[0];
      if (score.patterns.count(current) != 0) fail(line, "pattern defined twice: " + current);
      score.pattern_names.push_back(current);
      auto& p = score.patterns[current];
      if (rest.size() == 3) {
        const auto it = score.patterns.find(rest[2]);
        if (it == score.patterns.end()) fail(line, "unknown pattern " + rest[2]);
        // Copies all four voices; the voice lines that follow replace those that differ.
        p = it->second;
      }
    } else if (key == "end") {
      // After this a voice line is refused until the next pattern line. A new pattern line also
      // switches by itself, without an end.
      current.clear();
    } else if (key == "order") {
      // Appends, so a long order list may be spread over several lines.
      score.orders.insert(score.orders.end(), rest.begin(), rest.end());
    } else if (!current.empty() && (key == "lead" || key == "bass" || key == "pad" || key == "drums")) {
      const int v = key == "lead" ? lead : key == "bass" ? bass : key == "pad" ? pad : drums;
      auto& tokens = score.patterns[current][static_cast<std::size_t>(v)];
      // Drops what "like" copied. Otherwise the new tokens would follow the old ones and the voice
      // would run past its 64 rows.
      tokens.clear();
      expand(score, rest, tokens, line);
    } else {
      fail(line, "cannot read: " + text);
    }
  }
  return score;
}

// "C-2", "C#2" .. within C-1..B-3.
int parse_note(const std::string& s) {
  static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  if (s.size() != 3 || base.count(s[0]) == 0 || (s[1] != '-' && s[1] != '#') || s[2] < '1' || s[2] > '3') {
    throw std::runtime_error("not a note: " + s);
  }
  // For example, D-2 gives 2 + 0 + 12 = 14, and B-3 gives 11 + 24 = 35, the highest note allowed.
  const int n = base.at(s[0]) + (s[1] == '#' ? 1 : 0) + 12 * (s[2] - '1');
  if (n > 35) throw std::runtime_error("note out of range: " + s);
  return n;
}

// A chord name: root with an optional '#', then 'm' for minor. Roots C..E
// sit in octave 2, F..B in octave 1, so every chord stays near middle C.
void parse_chord(const std::string& s, int& root, std::uint8_t& arpeggio) {
  std::string r = s;
  bool minor = false;
  if (!r.empty() && r.back() == 'm') {
    minor = true;
    r.pop_back();
  }
  if (r.empty() || r.size() > 2) throw std::runtime_error("not a chord: " + s);
  const char octave = (r[0] >= 'C' && r[0] <= 'E') ? '2' : '1';
  root = parse_note(std::string(1, r[0]) + (r.size() == 2 ? '#' : '-') + octave);
  // The effect 0xy cycles through the root, x and y semitones above it: 3 and 7 make a minor
  // triad, 4 and 7 a major one. So Am gives root 9 and 0x37.
  arpeggio = minor ? 0x37 : 0x47;
}

// Lays the tokens end to end down one channel. row is where the next token starts; sounding and
// arpeggio remember what the previous tokens left playing. Both start clear in each pattern.
void fill_voice(Pattern& pat, int v, const std::vector<std::string>& tokens, const std::string& name) {
  int row = 0;
  std::uint8_t arpeggio = 0;
  bool sounding = false;
  for (const std::string& t : tokens) {
    const auto slash = t.find('/');
    if (slash == std::string::npos) throw std::runtime_error(name + ": token without length: " + t);
    const std::string what = t.substr(0, slash);
    const int len = std::stoi(t.substr(slash + 1));
    // Comes before the writes below, which index rows row to row + len - 1. A length of zero is
    // refused too.
    if (len <= 0 || row + len > zed::mod::rows) throw std::runtime_error(name + ": voice runs past row 63");
    auto cell = [&](int r) -> Cell& { return pat[static_cast<std::size_t>(r)][static_cast<std::size_t>(v)]; };
    if (what == "r") {
      // A quick fade instead of a hard stop: no click.
      if (sounding) cell(row) = Cell{-1, 0, 0xA, 0x0F};
      // A second rest in a row thus writes no further fade. Drum hits don't set this flag, so
      // rests between drums are empty rows.
      sounding = false;
      arpeggio = 0;
    } else if (what == "-") {
      // An arpeggio acts only on rows that carry it, so holding a chord means repeating it. For
      // the other voices arpeggio is 0 and a hold leaves the rows empty.
      for (int r = row; r < row + len && arpeggio != 0; ++r) cell(r) = Cell{-1, 0, 0x0, arpeggio};
    } else if (v == drums) {
      Cell c;
      if (what == "k") c = Cell{note_c2, inst_kick, 0, 0};
      else if (what == "s") c = Cell{note_c3, inst_snare, 0, 0};
      else if (what == "h") c = Cell{note_c3, inst_hat, 0, 0};
      else if (what == "g") c = Cell{note_c3, inst_hat, 0xC, 0x12};  // a ghost hat, quieter
      else throw std::runtime_error(name + ": not a drum: " + what);
      // A hit fills the token's first row; the remaining rows stay empty and let the sample ring.
      cell(row) = c;
    } else if (v == pad) {
      int root = 0;
      parse_chord(what, root, arpeggio);
      cell(row) = Cell{root, inst_pad, 0x0, arpeggio};
      // Note -1 with instrument 0 keeps the chord playing without striking it again.
      for (int r = row + 1; r < row + len; ++r) cell(r) = Cell{-1, 0, 0x0, arpeggio};
      sounding = true;
    } else {
      const std::uint8_t inst = v == lead ? inst_lead : inst_bass;
      cell(row) = Cell{parse_note(what), inst, 0, 0};
      // Long lead notes start plain and then take a gentle vibrato.
      if (v == lead && len >= 6) {
        // A note of length 8 on row 8 gets effect 4 on rows 11 to 15.
        for (int r = row + 3; r < row + len; ++r) cell(r) = Cell{-1, 0, 0x4, 0x34};
      }
      sounding = true;
    }
    row += len;
  }
  // A short voice is an error as well, so a miscounted line is reported and not padded with
  // silence.
  if (row != zed::mod::rows) {
    throw std::runtime_error(name + ": voice " + std::to_string(v) + " fills " + std::to_string(row) +
                             " rows, not 64");
  }
}

zed::mod::Module build(const Score& score) {
  zed::mod::Module m;
  m.title = "zedori";
  // The order must match the inst_ constants: module instruments count from 1, so the first sample
  // pushed is inst_lead.
  for (const char* name : {"lead", "bass", "pad", "kick", "snare", "hat"}) {
    m.samples.push_back(zed::mod::synthesise(name));
  }
  // A module's order table has 128 places. As each order adds at most one pattern, pattern numbers
  // also stay within a byte.
  if (score.orders.empty() || score.orders.size() > 128) throw std::runtime_error("1 to 128 orders");
  if (score.loop < 0 || static_cast<std::size_t>(score.loop) >= score.orders.size()) {
    throw std::runtime_error("loop order outside the order list");
  }
  // Effect F reads a parameter below 0x20 as speed and one from 0x20 up as tempo, so each value
  // has to stay on its own side.
  if (score.speed < 1 || score.speed >= 0x20 || score.tempo < 0x20 || score.tempo > 0xFF) {
    throw std::runtime_error("speed 1..31 and tempo 32..255");
  }
  std::map<std::string, std::uint8_t> number;
  auto add_pattern = [&](const std::string& name) {
    const auto it = score.patterns.find(name);
    if (it == score.patterns.end()) throw std::runtime_error("unknown pattern in order list: " + name);
    Pattern p{};
    for (int v = 0; v < voices; ++v) fill_voice(p, v, it->second[static_cast<std::size_t>(v)], name);
    // Speed and tempo on the first row of every pattern, so they hold
    // again wherever the song loops to.
    p[0][drums].effect = 0xF;
    p[0][drums].param = static_cast<std::uint8_t>(score.speed);
    // A cell has room for one effect, so the tempo goes into another voice than the speed.
    p[0][bass].effect = 0xF;
    p[0][bass].param = static_cast<std::uint8_t>(score.tempo);
    m.patterns.push_back(p);
    return static_cast<std::uint8_t>(m.patterns.size() - 1);
  };
  // Orders that repeat a name share one pattern, except the last. With orders A B A, patterns 0
  // and 1 serve the first two, and the final A becomes pattern 2. Were it shared, the jump would
  // already fire at the end of the first A.
  for (std::size_t i = 0; i < score.orders.size(); ++i) {
    const std::string& name = score.orders[i];
    if (i + 1 == score.orders.size()) {
      // The last order gets a pattern of its own that ends in the jump back.
      const std::uint8_t p = add_pattern(name);
      // Keeps any drum hit on the last row and replaces its effect with B, the jump to an order,
      // which takes place once this row has played.
      m.patterns[p][zed::mod::rows - 1][drums] =
          Cell{m.patterns[p][zed::mod::rows - 1][drums].note, m.patterns[p][zed::mod::rows - 1][drums].instrument,
               0xB, static_cast<std::uint8_t>(score.loop)};
      m.orders.push_back(p);
    } else {
      if (number.count(name) == 0) number[name] = add_pattern(name);
      m.orders.push_back(number[name]);
    }
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compose_mod SCORE OUT.MOD\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    // The module is complete in memory before the output is opened, so a faulty score leaves an
    // existing file untouched.
    const std::vector<std::uint8_t> bytes = zed::mod::write(build(parse(in)));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compose_mod: %s\n", e.what());
    return 1;
  }
  return 0;
}
