// Holds the scripts handed to a web view until its page has loaded, then lets
// them through in the order given; closed again while the page is being loaded
// anew after its content process ended.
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
  // The page has loaded: evaluates the kept scripts in order through
  // evaluate_now, which then takes every later script. While open, further
  // calls change nothing (a refused navigation's failure, say).
  void open(std::function<void(const std::string&)> evaluate_now);
  bool is_open() const { return static_cast<bool>(evaluate_now_); }
  // The page is gone (its content process ended): later scripts are kept
  // until open() is called again.
  void close();
  // Forgets the kept scripts without evaluating them.
  void drop_held();

 private:
  std::function<void(const std::string&)> evaluate_now_;  // empty while closed
  std::vector<std::string> held_;                         // in the order given
};

}  // namespace marovane::platform
