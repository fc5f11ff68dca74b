/*
 * Reads TOML text over a copy of the default greeting, applies the overrides and has the result
 * checked. Reader converts the values and notes where each one stood, under keys such as
 * "opening[1].x". checked runs last, on the complete greeting, and uses those places and the
 * origins of the overrides to say where a problem came from. Errors travel back as values, and the
 * first one ends the reading. personalise shares the second half, with no file and so no places.
 */
#include "greeting/read_greeting.hpp"

#include <map>

#include "greeting/check_greeting.hpp"
#include "greeting/letters.hpp"

// The same reading with and without exceptions (the web build has them,
// the reading never needs them): errors come back as values.
#ifndef TOML_EXCEPTIONS
#define TOML_EXCEPTIONS 0
#endif
#ifndef TOML_HEADER_ONLY
// These macros have to be set before toml.h is included. With exceptions off, toml::parse returns
// a result that holds either a table or an error, which read_greeting tests.
#define TOML_HEADER_ONLY 1
#endif
#include <toml++/toml.h>

namespace zed {
namespace {

using Places = std::map<std::string, toml::source_position, std::less<>>;

std::string located(std::string_view file, const toml::source_position& at, const std::string& what) {
  return std::string(file) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what;
}

// The phrases carry their own article because they end sentences such as "name must be a string,
// not a whole number".
std::string type_name(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "nothing";
  }
}

// Shown in the message for an unknown key; it has to be kept in step with the branches in
// read_greeting.
constexpr const char* greeting_keys =
    "name, nickname, date, date_line, announcement, cake, opening, credits, closing and music";

// One file being read: its name, where each value stood, the first fault.
class Reader {
 public:
  // Only a view of the file name is kept, so the name must outlive the Reader.
  explicit Reader(std::string_view file) : file_(file) {}

  const Places& places() const { return places_; }

  // Stops the reading with a message about node n.
  Failure fault(const toml::node& n, const std::string& what) const { return Failure{located(file_, n.source().begin, what)}; }
  // For unknown keys: the message points at the key itself rather than at its value.
  Failure fault(const toml::key& k, const std::string& what) const { return Failure{located(file_, k.source().begin, what)}; }

  // The place is noted before the type is tested, and into is written only when the value is a
  // string.
  std::optional<Failure> string(const toml::node& n, const std::string& key, const std::string& label, std::string& into) {
    places_[key] = n.source().begin;
    const toml::value<std::string>* s = n.as_string();
    if (s == nullptr) return fault(n, label + " must be a string, not " + type_name(n));
    into = s->get();
    return std::nullopt;
  }

  std::optional<Failure> strings(const toml::node& n, const std::string& key, std::vector<std::string>& into) {
    const toml::array* a = n.as_array();
    places_[key] = n.source().begin;
    if (a == nullptr) return fault(n, key + " must be an array of strings, not " + type_name(n));
    // The file's array replaces the default lines as a whole, with no merging line by line; an
    // empty array leaves no lines.
    into.clear();
    for (std::size_t i = 0; i < a->size(); ++i) {
      std::string s;
      if (auto e = string((*a)[i], key + "[" + std::to_string(i) + "]", key + " line " + std::to_string(i + 1), s)) {
        return e;
      }
      into.push_back(std::move(s));
    }
    return std::nullopt;
  }

  // Works as strings does, but an element may also be a table, which text_line takes apart.
  std::optional<Failure> lines(const toml::node& n, const std::string& key, std::vector<TextLine>& into) {
    const toml::array* a = n.as_array();
    places_[key] = n.source().begin;
    if (a == nullptr) return fault(n, key + " must be an array of lines, not " + type_name(n));
    into.clear();
    for (std::size_t i = 0; i < a->size(); ++i) {
      TextLine line;
      if (auto e = text_line((*a)[i], key + "[" + std::to_string(i) + "]", key + " line " + std::to_string(i + 1), line)) {
        return e;
      }
      into.push_back(std::move(line));
    }
    return std::nullopt;
  }

 private:
  std::optional<Failure> text_line(const toml::node& n, const std::string& key, const std::string& label, TextLine& line) {
    places_[key] = n.source().begin;
    // A bare string leaves x and y unset, which later means centred and on the row of its number.
    if (const toml::value<std::string>* s = n.as_string()) {
      line.text = s->get();
      return std::nullopt;
    }
    const toml::table* t = n.as_table();
    if (t == nullptr) {
      return fault(n, label + " must be a string or a table { text = \"...\", x = 10, y = 40 }, not " + type_name(n));
    }
    bool has_text = false;
    for (const auto& [k, v] : *t) {
      if (k.str() == "text") {
        if (auto e = string(v, key, label + "'s text", line.text)) return e;
        has_text = true;
      } else if (k.str() == "x" || k.str() == "y") {
        // x and y get places of their own, such as "opening[0].x", so a problem with one can point
        // at the number itself.
        places_[key + "." + std::string(k.str())] = v.source().begin;
        const toml::value<std::int64_t>* number = v.as_integer();
        // There is no conversion from a fraction: 10.0 is refused where 10 is accepted.
        if (number == nullptr) return fault(v, label + "'s " + std::string(k.str()) + " must be a whole number, not " + type_name(v));
        (k.str() == "x" ? line.x : line.y) = number->get();
      } else {
        return fault(k, "unknown key '" + std::string(k.str()) + "' in " + label + "; a line's keys are text, x and y");
      }
    }
    // Reading the text stored that value's place under the same key. This puts back the start of
    // the table, so a problem with the line as a whole points there.
    places_[key] = n.source().begin;
    if (!has_text) return fault(n, label + " has no text; write { text = \"...\", x = 10, y = 40 }");
    return std::nullopt;
  }

  std::string_view file_;
  Places places_;
};

// The overrides applied, then every rule checked; a fault is told where
// its value came from.
Result<Greeting> checked(Greeting g, const Places& places, std::string_view file, const GreetingOverrides& o,
                         bool nickname_follows_name) {
  // Uses the same keys as places, so a problem's key can be looked up in both.
  std::map<std::string, std::string, std::less<>> origins;
  if (o.name) {
    g.name = o.name->value;
    origins["name"] = o.name->origin;
    // A name given as an override replaces even a nickname written in the file, unless a nickname
    // override comes with it.
    nickname_follows_name = true;
  }
  if (o.nickname) {
    g.nickname = o.nickname->value;
    origins["nickname"] = o.nickname->origin;
  } else if (nickname_follows_name) {
    // A name that is not UTF-8 leaves the nickname as it was; the name itself still goes to
    // check_greeting below.
    if (const std::optional<std::u32string> name = decode_utf8(g.name)) g.nickname = encode_utf8(capitalised(*name));
    // The nickname was made from the override, so a problem with it is blamed on the same origin.
    if (o.name) origins["nickname"] = o.name->origin;
  }
  if (o.date) {
    g.date = o.date->value;
    origins["date"] = o.date->origin;
  }
  // The check waits until all overrides are in, so a bad value in the file does no harm if an
  // override has replaced it.
  const std::optional<GreetingProblem> problem = check_greeting(g);
  if (!problem) return g;
  const auto origin_of = [&origins](std::string_view key) -> const std::string* {
    const auto o = origins.find(key);
    return o == origins.end() ? nullptr : &o->second;
  };
  // For "opening[1].x" with no x in the file, the lookup falls back to "opening[1]". Null means
  // the file wrote neither.
  const auto place_of = [&places](std::string_view key) -> const toml::source_position* {
    auto p = places.find(key);
    // A line's x or y that the file did not write is told at the line.
    if (p == places.end() && key.find('.') != std::string_view::npos) p = places.find(key.substr(0, key.find('.')));
    return p == places.end() ? nullptr : &p->second;
  };
  // Origins are asked before places: when both the file and an override give the name, the value
  // in use is the override's, and pointing into the file would mislead.
  if (const std::string* origin = origin_of(problem->key)) return Failure{*origin + ": " + problem->what};
  if (const toml::source_position* at = place_of(problem->key)) return Failure{located(file, *at, problem->what)};
  // A text the person did not write, which their value made wrong: told
  // where that value came from.
  for (const std::string& key : problem->filled_from) {
    // The first key in filled_from with a known source wins, again with overrides ahead of the
    // file.
    if (const std::string* origin = origin_of(key)) return Failure{*origin + ": " + problem->what};
    if (const toml::source_position* at = place_of(key)) return Failure{located(file, *at, problem->what)};
  }
  // Nothing given by the person could be tied to the problem, so there is no line or column to
  // tell.
  return Failure{file.empty() ? problem->what : std::string(file) + ": " + problem->what};
}

}  // namespace

Result<Greeting> read_greeting(std::string_view toml_text, std::string_view file_name, const GreetingOverrides& overrides) {
  toml::parse_result parsed = toml::parse(toml_text, file_name);
  // A syntax error ends here, before any key is looked at, in the same file, line and column form
  // as the other faults.
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    return Failure{located(file_name, e.source().begin, std::string(e.description()))};
  }
  const toml::table& root = parsed.table();
  Reader r(file_name);
  Greeting g = default_greeting();
  bool nickname_given = false;
  // A toml::table is walked in the order of its keys, not of the file, so with several faults the
  // one reported need not be the topmost.
  for (const auto& [key, node] : root) {
    const std::string k(key.str());
    std::optional<Failure> fault;
    if (k == "name") {
      fault = r.string(node, k, k, g.name);
    } else if (k == "nickname") {
      fault = r.string(node, k, k, g.nickname);
      nickname_given = true;
    } else if (k == "date") {
      fault = r.string(node, k, k, g.date);
    } else if (k == "date_line") {
      fault = r.string(node, k, k, g.date_line);
    } else if (k == "announcement") {
      fault = r.string(node, k, k, g.announcement);
    } else if (k == "music") {
      fault = r.string(node, k, k, g.music);
    } else if (k == "cake") {
      // Read into a vector first because g.cake has a fixed size; the count must be tested before
      // the copy, or a third line would be written past its end.
      std::vector<std::string> cake;
      fault = r.strings(node, k, cake);
      if (!fault && cake.size() != g.cake.size()) {
        fault = r.fault(node, "cake has " + std::to_string(cake.size()) + (cake.size() == 1 ? " line" : " lines") +
                                  "; it takes 2, one above the other");
      }
      if (!fault) std::copy(cake.begin(), cake.end(), g.cake.begin());
    } else if (k == "opening") {
      fault = r.lines(node, k, g.opening);
    } else if (k == "credits") {
      fault = r.lines(node, k, g.credits);
    } else if (k == "closing") {
      fault = r.strings(node, k, g.closing);
    } else {
      fault = r.fault(key, "unknown key '" + k + "'; a greeting's keys are " + greeting_keys);
    }
    if (fault) return *fault;
  }
  // With name = "élodie" and no nickname, the nickname becomes "Élodie". If the file gives
  // neither, the default pair is kept.
  const bool nickname_follows_name = !nickname_given && r.places().count("name") != 0;
  return checked(std::move(g), r.places(), file_name, overrides, nickname_follows_name);
}

Result<Greeting> personalise(Greeting g, const GreetingOverrides& overrides) {
  // No places and an empty file name: a problem that no override explains is told as the bare
  // message. The nickname changes only through an override.
  return checked(std::move(g), Places{}, "", overrides, false);
}

}  // namespace zed
