#pragma once
// Every rule a greeting must keep for the scenes to stay right, checked in
// the order of the fields; the first value that breaks one is the answer.
#include <optional>
#include <string>
#include <vector>

#include "greeting/greeting.hpp"

namespace zed {

struct GreetingProblem {
  // The value at fault, as the greeting file names it: "name", "cake[1]",
  // "credits[2]", "credits[2].x"; counted from 0.
  std::string key;
  // What is wrong, in words, naming the value as a person counts:
  // "credits line 3 is 41 characters; 38 fit on the screen".
  std::string what;
  // The keys whose values its placeholders took, when that made it wrong:
  // where to look when the value itself was not written by the person.
  std::vector<std::string> filled_from;
};

std::optional<GreetingProblem> check_greeting(const Greeting& g);

}  // namespace zed
