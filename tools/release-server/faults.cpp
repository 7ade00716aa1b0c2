/*
 * Holds the faults a release server is told to act out, and refuses any set of them that it does
 * not know. Tables list the allowed names with their kinds or values, and validate_faults walks
 * the JSON against them, stopping at the first problem. FaultState stores a set only after that
 * check, so its readers can rely on the shape of what they find. One mutex guards the stored JSON,
 * and readers get copies.
 */
#include "faults.hpp"

#include <map>
#include <set>

namespace marovane::release_server {
namespace {

// The JSON types a switch can ask for; Any accepts every value, null included.
enum class Kind { Integer, Bool, Text, Object, Any };

bool has_kind(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::Integer:
      // A number written with a fraction, such as 1.0, is a float to the JSON library and does not
      // pass.
      return value.is_number_integer();
    case Kind::Bool:
      return value.is_boolean();
    case Kind::Text:
      return value.is_string();
    case Kind::Object:
      return value.is_object();
    case Kind::Any:
      return true;
  }
  return false;
}

using Switches = std::map<std::string, Kind>;

const Switches& common_switches() {
  // Built on the first call and then shared, so references and iterators into the table stay valid
  // for the rest of the run.
  static const Switches switches{{"status", Kind::Integer},
                                 {"delay_ms", Kind::Integer},
                                 {"trickle_ms", Kind::Integer},
                                 {"body", Kind::Text},
                                 {"content_type", Kind::Text}};
  return switches;
}

const std::map<std::string, Switches>& endpoint_switches() {
  static const Switches signed_answer{{"clock_skew", Kind::Integer},
                                      {"server_time", Kind::Text},
                                      {"sign_with_other_key", Kind::Bool},
                                      {"salt_length", Kind::Integer},
                                      {"issuer_environment", Kind::Text},
                                      {"issuer_key_sha256", Kind::Text},
                                      {"wrong_nonce", Kind::Bool},
                                      {"set", Kind::Object},
                                      {"tamper", Kind::Object}};
  static const std::map<std::string, Switches> switches{
      {"preflight", signed_answer},
      {"authorize", signed_answer},
      {"downloads", {{"document", Kind::Any}}},
      {"download",
       {{"short_by", Kind::Integer},
        {"extra_bytes", Kind::Integer},
        {"cut_after", Kind::Integer},
        {"cut_once", Kind::Bool},
        {"chunk_delay_ms", Kind::Integer},
        {"ignore_range", Kind::Bool},
        {"change_etag", Kind::Bool},
        {"redirect", Kind::Text}}},
  };
  return switches;
}

// These names take one word from a fixed list instead of an object of switches. Both lists contain
// "default", which top_level also answers for a name that is not set.
const std::map<std::string, std::set<std::string>>& top_level_switches() {
  static const std::map<std::string, std::set<std::string>> switches{
      {"certificate", {"default", "unpinned", "unpinned-for-localhost"}},
      {"tls", {"default", "1.1-only"}}};
  return switches;
}

}  // namespace

Status validate_faults(const Json& faults) {
  if (!faults.is_object()) return Failure{"the faults are not a JSON object"};
  for (const auto& [name, value] : faults.items()) {
    if (auto top = top_level_switches().find(name); top != top_level_switches().end()) {
      // The type is tested first because get<std::string>() throws on a value that is not a
      // string.
      if (!value.is_string() || !top->second.contains(value.get<std::string>())) {
        return Failure{"fault \"" + name + "\" has an unknown value"};
      }
      continue;
    }
    auto endpoint = endpoint_switches().find(name);
    if (endpoint == endpoint_switches().end()) return Failure{"unknown fault \"" + name + "\""};
    if (!value.is_object()) return Failure{"fault \"" + name + "\" is not an object"};
    for (const auto& [key, setting] : value.items()) {
      // An endpoint's own switches are looked up before the common ones. The iterator is then
      // reused for the second table, so it must be compared with that table's end.
      auto kind = endpoint->second.find(key);
      if (kind == endpoint->second.end()) {
        kind = common_switches().find(key);
        if (kind == common_switches().end()) {
          return Failure{"unknown fault \"" + name + "." + key + "\""};
        }
      }
      if (!has_kind(setting, kind->second)) {
        return Failure{"fault \"" + name + "." + key + "\" has the wrong type"};
      }
      if (key == "redirect" && setting != "same-host" && setting != "localhost" &&
          setting != "http" && setting != "loop") {
        return Failure{"fault \"" + name + "." + key + "\" has an unknown value"};
      }
      // Only clock_skew may go below zero: {"authorize": {"clock_skew": -300}} passes, while
      // {"authorize": {"delay_ms": -1}} is refused. An integer given for a switch of kind Any is
      // held to this as well.
      if (setting.is_number_integer() && setting.get<long long>() < 0 && key != "clock_skew") {
        return Failure{"fault \"" + name + "." + key + "\" is negative"};
      }
    }
  }
  return Ok{};
}

Status FaultState::set(Json faults) {
  // The check runs before the lock is taken and before anything is stored, so a refused set leaves
  // the earlier faults in force. An accepted one replaces them whole; nothing is merged.
  if (auto valid = validate_faults(faults); !valid) return valid;
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
  return Ok{};
}

Json FaultState::get() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

Json FaultState::endpoint(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = faults_.find(name);
  // A name without faults gives an empty object, so callers can look up switches without a special
  // case.
  return found == faults_.end() ? Json::object() : *found;
}

std::string FaultState::top_level(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = faults_.find(name);
  // The conversion to a string relies on validate_faults having refused other types for the
  // top-level names; it would throw for the object stored under an endpoint's name.
  return found == faults_.end() ? std::string("default") : found->get<std::string>();
}

}  // namespace marovane::release_server
