/*
 * Copies an application's live AT-SPI objects into Node values, so searches and text joins run on
 * the copy and ask the application nothing. connect_to_desktop must come first, since the other
 * calls need its bus; wait_application then polls for the process, and read_tree walks down from
 * the element it is given. Each node read keeps a reference to its live object, which press uses
 * to act on it. The recorder works apart from the snapshots: its callback appends while pump runs
 * the main context, including the pumping inside wait_application.
 */
#include "accessible_tree.hpp"

#include <stdlib.h>

#include <thread>

namespace marovane::a11y {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Takes a string AT-SPI hands over; empty for null.
std::string take(gchar* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  // The caller's pointer is dead from here on; only the copy remains.
  g_free(text);
  return copy;
}

// Clears an error AT-SPI set; true when there was one.
bool failed(GError*& error) {
  if (error == nullptr) return false;
  g_error_free(error);
  // Back to null so that the same variable can serve the next call: GLib expects an empty error on
  // entry.
  error = nullptr;
  return true;
}

// A failed query and an element without attributes both give an empty map.
std::map<std::string, std::string> attributes_of(AtspiAccessible* object) {
  std::map<std::string, std::string> found;
  GError* error = nullptr;
  GHashTable* table = atspi_accessible_get_attributes(object, &error);
  if (failed(error) || table == nullptr) return found;
  GHashTableIter it;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&it, table);
  while (g_hash_table_iter_next(&it, &key, &value)) {
    found.emplace(static_cast<const char*>(key), value ? static_cast<const char*>(value) : "");
  }
  g_hash_table_unref(table);
  return found;
}

// Empty when the element has no text interface, no characters, or a query fails.
std::string text_of(AtspiAccessible* object) {
  AtspiText* text = atspi_accessible_get_text_iface(object);
  if (text == nullptr) return {};
  GError* error = nullptr;
  const gint count = atspi_text_get_character_count(text, &error);
  std::string found;
  if (!failed(error) && count > 0) {
    found = take(atspi_text_get_text(text, 0, count, &error));
    if (failed(error)) found.clear();
  }
  g_object_unref(text);
  return found;
}

// Reads depth first, recursing into the children. Only a failure to get the role drops the
// element; a later failure leaves that field at its default and reading goes on.
std::optional<Node> read_node(AtspiAccessible* object) {
  GError* error = nullptr;
  Node node;
  node.role = take(atspi_accessible_get_role_name(object, &error));
  if (failed(error)) return std::nullopt;  // gone meanwhile
  node.name = take(atspi_accessible_get_name(object, &error));
  (void)failed(error);
  node.attributes = attributes_of(object);
  node.text = text_of(object);
  if (AtspiValue* value = atspi_accessible_get_value_iface(object)) {
    const double current = atspi_value_get_current_value(value, &error);
    if (!failed(error)) node.value = current;
    g_object_unref(value);
  }
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    node.busy = atspi_state_set_contains(states, ATSPI_STATE_BUSY);
    // Both states must be set: an element that is enabled but not sensitive counts as not enabled.
    node.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED) &&
                   atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
    g_object_unref(states);
  }
  // Takes a reference of the node's own, because the caller's is released once the caller is done
  // with the element.
  node.object.reset(static_cast<AtspiAccessible*>(g_object_ref(object)), ObjectUnref{});
  const gint count = atspi_accessible_get_child_count(object, &error);
  if (failed(error)) return node;
  for (gint i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(object, i, &error));
    // Skipped children leave no gap: with a count of 3 and index 1 failing, children holds two
    // nodes, so positions here may differ from AT-SPI's indexes.
    if (failed(error) || !child) continue;
    if (auto read = read_node(child.get())) node.children.push_back(std::move(*read));
  }
  return node;
}

void collect(const Node& node, const std::function<bool(const Node&)>& condition,
             std::vector<const Node*>& found) {
  if (condition(node)) found.push_back(&node);
  for (const auto& child : node.children) collect(child, condition, found);
}

}  // namespace

void ObjectUnref::operator()(void* object) const {
  // A shared_ptr given a null pointer with a deleter still runs the deleter, unlike a unique_ptr.
  if (object != nullptr) g_object_unref(object);
}

std::string Node::attribute(const std::string& key) const {
  auto it = attributes.find(key);
  return it == attributes.end() ? std::string() : it->second;
}

const Node* Node::find(const std::function<bool(const Node&)>& condition) const {
  if (condition(*this)) return this;
  for (const auto& child : children) {
    if (const Node* found = child.find(condition)) return found;
  }
  return nullptr;
}

// Parents come before their children. The pointers lead into this tree, so it must outlive them
// and stay unmodified.
std::vector<const Node*> Node::find_all(const std::function<bool(const Node&)>& condition) const {
  std::vector<const Node*> found;
  collect(*this, condition, found);
  return found;
}

std::string Node::all_text() const {
  // An element without text adds no blank line: "A" over children "" and "B" gives "A\nB\n".
  std::string joined = text.empty() ? std::string() : text + "\n";
  for (const auto& child : children) joined += child.all_text();
  return joined;
}

std::function<bool(const Node&)> named(std::string role, std::optional<std::string> name) {
  // The condition owns its strings, so it may outlive the arguments. No name matches every name,
  // while an empty one matches only unnamed elements.
  return [role = std::move(role), name = std::move(name)](const Node& node) {
    return node.role == role && (!name || node.name == *name);
  };
}

Status connect_to_desktop(const DesktopSession& desktop) {
  // The address of a desktop session this test may run in would win over the
  // private one.
  unsetenv("AT_SPI_BUS_ADDRESS");
  // The environment has to be set before atspi_init, which finds its display and bus through it.
  setenv("DISPLAY", desktop.display().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", desktop.bus_address().c_str(), 1);
  const int status = atspi_init();
  // 1 means AT-SPI was already initialised, which is accepted as success.
  if (status != 0 && status != 1) return Failure{"atspi_init failed: " + std::to_string(status)};
  return Ok{};
}

std::optional<Accessible> wait_application(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The deadline is checked between rounds only: a zero timeout never looks, and a round under way
  // may overrun it.
  while (Clock::now() < deadline) {
    Accessible desktop(atspi_get_desktop(0));
    GError* error = nullptr;
    const gint count = desktop ? atspi_accessible_get_child_count(desktop.get(), &error) : 0;
    (void)failed(error);
    for (gint i = 0; i < count; ++i) {
      Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
      if (failed(error) || !app) continue;
      const guint owner = atspi_accessible_get_process_id(app.get(), &error);
      if (failed(error) || owner != static_cast<guint>(pid)) continue;
      return app;
    }
    // Pumps instead of sleeping, so events keep being delivered during the wait.
    pump(200ms);
  }
  return std::nullopt;
}

// Without AT-SPI's own main loop nothing is cached: every question goes to the
// application. Caching must not be turned off or cleared by hand, either: the
// library then asks the application for states from inside its dispatch of an
// incoming event, while a question of ours is pending, and never returns.
Node read_tree(AtspiAccessible* root) { return read_node(root).value_or(Node{}); }

Status press(const Node& node) {
  // The default Node that read_tree returns for an unreadable root ends here.
  if (!node.object) return Failure{"no element to press"};
  AtspiAction* action = atspi_accessible_get_action_iface(node.object.get());
  if (action == nullptr) return Failure{"\"" + node.name + "\" has no action"};
  GError* error = nullptr;
  const gboolean done = atspi_action_do_action(action, 0, &error);
  g_object_unref(action);
  // Copied before failed() frees the error that holds the message. "refused" covers a call that
  // returned false without an error.
  std::string reason = error != nullptr ? error->message : "refused";
  if (failed(error) || !done) return Failure{"pressing \"" + node.name + "\": " + reason};
  return Ok{};
}

void pump(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  // Runs at least once: pump(0ms) still delivers what is pending, then sleeps 10 ms. The inner
  // loop drains the context without blocking and does not look at the deadline.
  do {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(10ms);
  } while (Clock::now() < deadline);
}

ChildrenAddedRecorder::ChildrenAddedRecorder() {
  // The listener keeps this raw pointer, so the recorder must stay at one address while
  // registered.
  listener_ = atspi_event_listener_new(&ChildrenAddedRecorder::on_event, this, nullptr);
  atspi_event_listener_register(listener_, "object:children-changed:add", nullptr);
}

ChildrenAddedRecorder::~ChildrenAddedRecorder() {
  // Deregistered with the same event name before the reference goes, so no later event reaches a
  // destroyed recorder.
  atspi_event_listener_deregister(listener_, "object:children-changed:add", nullptr);
  g_object_unref(listener_);
}

std::vector<std::string> ChildrenAddedRecorder::texts_added_to(const std::string& id) const {
  std::vector<std::string> texts;
  for (const auto& added : added_) {
    // Parents without an "id" were recorded with an empty one, so an empty id selects those.
    if (added.parent_id == id) texts.push_back(added.text);
  }
  return texts;
}

void ChildrenAddedRecorder::on_event(AtspiEvent* event, void* self) {
  // The type is checked first because g_value_get_object is valid only on a value holding an
  // object.
  if (G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE) && event->source != nullptr) {
    auto* child = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data));
    // Asked when the event is delivered, so attributes and text are those of that moment, not of
    // the moment the child was added.
    const auto parent = attributes_of(event->source);
    auto value_of = [&parent](const char* key) {
      auto it = parent.find(key);
      return it == parent.end() ? std::string() : it->second;
    };
    static_cast<ChildrenAddedRecorder*>(self)->added_.push_back(
        {value_of("id"), value_of("live"), child ? text_of(child) : std::string()});
  }
  // The callback owns the event and frees it on both paths. This comes last because child is
  // borrowed from the event.
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace marovane::a11y
