// The installer's window as a screen reader reads it, through AT-SPI: the
// application's tree as a snapshot of plain values, the action of one of its
// elements, and the children that live regions gain (the events a screen
// reader speaks).
//
//   ASSERT_TRUE(connect_to_desktop(desktop));
//   auto app = wait_application(host.pid(), 30s);
//   Node tree = read_tree(*app);
//   const Node* install = tree.find(named("push button", "Install"));
//
// Everything here runs on the one test thread that connected; events are
// delivered only while that thread runs pump().
#pragma once

#include <atspi/atspi.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "desktop_session.hpp"

namespace marovane::a11y {

struct ObjectUnref {
  void operator()(void* object) const;
};
using Accessible = std::unique_ptr<AtspiAccessible, ObjectUnref>;

// One element of the tree as it was read.
struct Node {
  std::string role;  // as AT-SPI names it: "push button", "status bar", ...
  std::string name;
  std::map<std::string, std::string> attributes;  // "id", "live", "valuetext", ...
  std::string text;                               // its own text, when it has any
  std::optional<double> value;                    // its current value, when it has one
  bool busy = false;
  bool enabled = false;
  std::vector<Node> children;
  std::shared_ptr<AtspiAccessible> object;  // to act on it

  std::string attribute(const std::string& key) const;
  // The first element of this subtree (this one included) that satisfies the
  // condition, depth first; nullptr when none does.
  const Node* find(const std::function<bool(const Node&)>& condition) const;
  std::vector<const Node*> find_all(const std::function<bool(const Node&)>& condition) const;
  // Its text and that of every element below it, one line each.
  std::string all_text() const;
};

// A condition: the role, and the name when one is given.
std::function<bool(const Node&)> named(std::string role, std::optional<std::string> name = {});

// Connects this process to the desktop's accessibility bus. Once per process:
// the connection stays for the process's life.
Status connect_to_desktop(const DesktopSession& desktop);

// The application of the process, once it has shown on the desktop; nothing
// when it has not within the time.
std::optional<Accessible> wait_application(pid_t pid, std::chrono::milliseconds timeout);

// The tree below the element, as the application tells it now; elements that
// go away while it is read are left out.
Node read_tree(AtspiAccessible* root);

// Runs the element's first action ("press" for a button), as a screen
// reader's user activating it.
Status press(const Node& node);

// Runs the main context (delivering events) for the time.
void pump(std::chrono::milliseconds duration);

// A child that an element gained, as the event that told it carried it.
struct AddedChild {
  std::string parent_id;    // the "id" attribute of the element that gained it
  std::string parent_live;  // its "live" attribute ("polite", "assertive", ...)
  std::string text;         // the text of the new child
};

// Records every child added anywhere on the desktop from construction to
// destruction.
class ChildrenAddedRecorder {
 public:
  ChildrenAddedRecorder();
  ~ChildrenAddedRecorder();
  ChildrenAddedRecorder(const ChildrenAddedRecorder&) = delete;
  ChildrenAddedRecorder& operator=(const ChildrenAddedRecorder&) = delete;

  // The texts added to the element with this id, in order.
  std::vector<std::string> texts_added_to(const std::string& id) const;
  const std::vector<AddedChild>& added() const { return added_; }

 private:
  static void on_event(AtspiEvent* event, void* self);

  AtspiEventListener* listener_ = nullptr;
  std::vector<AddedChild> added_;  // appended by on_event, on the pumping thread
};

}  // namespace marovane::a11y
