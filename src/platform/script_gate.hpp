// Holds the scripts handed to a web view until its first page load has
// finished, then lets them through in the order given.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marovane::platform {

// Main thread only (the web view's thread); not locked.
class ScriptGate {
 public:
  // Evaluates the script at once when the gate is open, else keeps it.
  void evaluate(std::string script);
  // The first load has finished: evaluates the kept scripts in order through
  // evaluate_now, which then takes every later script. Only the first call
  // counts; later ones change nothing.
  void open(std::function<void(const std::string&)> evaluate_now);
  bool is_open() const { return static_cast<bool>(evaluate_now_); }

 private:
  std::function<void(const std::string&)> evaluate_now_;  // empty while closed
  std::vector<std::string> held_;                         // in the order given
};

}  // namespace marovane::platform
