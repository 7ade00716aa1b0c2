/*
 * Whether evaluate_now_ is set is the gate's whole state: while it is empty, scripts queue in
 * held_.
 */
#include "platform/script_gate.hpp"

#include <utility>

namespace marovane::platform {

void ScriptGate::evaluate(std::string script) {
  if (!evaluate_now_) {
    held_.push_back(std::move(script));
    return;
  }
  evaluate_now_(script);
}

void ScriptGate::open(std::function<void(const std::string&)> evaluate_now) {
  if (evaluate_now_ || !evaluate_now) {
    return;
  }
  evaluate_now_ = std::move(evaluate_now);
  // The list is moved out first, so a drop_held call during an evaluation cannot invalidate this
  // loop.
  std::vector<std::string> held = std::exchange(held_, {});
  for (const std::string& script : held) {
    evaluate_now_(script);
  }
}

void ScriptGate::close() { evaluate_now_ = nullptr; }

void ScriptGate::drop_held() { held_.clear(); }

}  // namespace marovane::platform
