#include "platform/linux/gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/assets/serve_asset.hpp"
#include "platform/ipc_channel.hpp"
#include "platform/linux/page_channel.hpp"
#include "platform/message_source.hpp"
#include "platform/page_backdrop.hpp"
#include "platform/script_gate.hpp"

namespace marovane::platform {

namespace {

// Owning holders for the GLib, GTK and WebKit objects made here: each is
// released once, by its own function, when its holder goes.
template <auto Release>
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    Release(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, Releaser<g_object_unref>>;
using GTextPtr = std::unique_ptr<char, Releaser<g_free>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, Releaser<webkit_user_script_unref>>;
// A top-level window such as a dialog: GTK holds it until it is destroyed.
using ToplevelPtr = std::unique_ptr<GtkWidget, Releaser<gtk_widget_destroy>>;

// A widget with a reference of our own (g_object_ref_sink) outside any
// container: destroyed, then our reference released.
void destroy_held_widget(GtkWidget* widget) {
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}
using HeldWidgetPtr = std::unique_ptr<GtkWidget, Releaser<destroy_held_widget>>;

std::string display_failure() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool has_x11 = x11 != nullptr && *x11 != '\0';
  bool has_wayland = wayland != nullptr && *wayland != '\0';
  if (!has_x11 && !has_wayland) {
    return "no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return std::string("cannot open display ") + (has_x11 ? x11 : wayland);
}

}  // namespace

struct GtkShell::State {
  // Set in the constructor; the thread every GTK call is made on.
  std::thread::id main_thread = std::this_thread::get_id();

  // Main thread only, from here down, unless a comment says otherwise.
  bool gtk_ready = false;
  std::string gtk_failure;  // why the display could not be opened

  std::shared_ptr<LoopQueue> queue;
  // Set by any posting thread after its event is queued, cleared by the main
  // thread before it drains the queue; atomic, no lock.
  std::shared_ptr<std::atomic<bool>> wake = std::make_shared<std::atomic<bool>>(false);
  GSource* queue_source = nullptr;

  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;  // fixed-size box the web view fills
  GdkRectangle monitor{};        // the main display, in application pixels

  WebKitWebView* view = nullptr;
  // Made with the loop so that the web content process starts while the
  // start sequence still creates the window and works out the launch
  // context: a hidden view showing about:blank, whose process the real view
  // then shares, and the script channel they both use. Both are released
  // once the real view exists.
  HeldWidgetPtr spare_view;
  GObjectPtr<WebKitUserContentManager> content_manager;
  WebViewCallbacks callbacks;
  ScriptGate scripts;  // open while a loaded page is there to take scripts
  std::string start_url;
  // The window is shown once, at the first page's load event or after
  // FIRST_SHOW_LIMIT_MS, whichever comes first; the source is that limit.
  bool window_shown = false;
  guint show_limit_source = 0;
  // Set when the web content process has ended and the start page is being
  // loaded again; the reload's own start is seen before its finish counts (a
  // load the ending cut short may still report its end).
  bool reloading = false;
  bool reload_started = false;

  // The Edit menu's shortcuts, attached to the window when it is created.
  struct EditShortcut {
    State* state;
    guint key;
    GdkModifierType modifiers;
    const char* command;
  };
  std::vector<EditShortcut> edit_shortcuts;
  GtkAccelGroup* edit_accelerators = nullptr;

  std::function<void(LoopEvent)> on_loop_event;
  std::function<void(WindowEvent)> on_window_event;
  bool close_requested_before_run = false;
};

namespace {

using State = GtkShell::State;

// The GLib source that hands the queue's events to the loop's handler. It
// is ready exactly when a poster has set the wake flag.
struct QueueSource {
  GSource source;
  State* state;
};

gboolean queue_source_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return reinterpret_cast<QueueSource*>(source)->state->wake->load();
}

gboolean queue_source_check(GSource* source) {
  return reinterpret_cast<QueueSource*>(source)->state->wake->load();
}

gboolean queue_source_dispatch(GSource* source, GSourceFunc, gpointer) {
  State* state = reinterpret_cast<QueueSource*>(source)->state;
  // Cleared before draining: a post that lands during the drain sets it again
  // and gets another round, so no event waits for a later one.
  state->wake->store(false);
  while (std::optional<LoopEvent> event = state->queue->take()) {
    state->on_loop_event(std::move(*event));
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs QUEUE_SOURCE_FUNCS = {
    queue_source_prepare, queue_source_check, queue_source_dispatch, nullptr, nullptr, nullptr};

// Sends an Edit shortcut's command to whatever has the focus in the page,
// as a menu item without a target does.
gboolean on_edit_shortcut(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* shortcut = static_cast<State::EditShortcut*>(data);
  if (shortcut->state->view == nullptr) {
    return FALSE;
  }
  webkit_web_view_execute_editing_command(shortcut->state->view, shortcut->command);
  return TRUE;
}

void attach_edit_shortcuts(State& s) {
  if (s.edit_shortcuts.empty() || s.window == nullptr || s.edit_accelerators != nullptr) {
    return;
  }
  s.edit_accelerators = gtk_accel_group_new();
  for (State::EditShortcut& shortcut : s.edit_shortcuts) {
    gtk_accel_group_connect(s.edit_accelerators, shortcut.key, shortcut.modifiers,
                            GTK_ACCEL_VISIBLE,
                            g_cclosure_new(G_CALLBACK(on_edit_shortcut), &shortcut, nullptr));
  }
  gtk_window_add_accel_group(GTK_WINDOW(s.window), s.edit_accelerators);
}

// The close button's path: the loop's handler ends the process; before the
// loop runs, run() hands it on first thing.
void request_close(State& state) {
  if (state.on_window_event) {
    state.on_window_event(WindowEvent::CloseRequested);
  } else {
    state.close_requested_before_run = true;
  }
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  request_close(*static_cast<State*>(data));
  return TRUE;  // the handler ends the process; GTK never destroys the window itself
}

// SIGTERM, SIGHUP or SIGINT (the session ending, the terminal closing,
// Ctrl+C), handed over by GLib on the main thread: the close button.
gboolean on_close_signal(gpointer data) {
  request_close(*static_cast<State*>(data));
  return G_SOURCE_CONTINUE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  AssetResponse answer = serve_asset(webkit_uri_scheme_request_get_uri(request));
  // The body stays in the program's constant data: the stream only points at it.
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr));
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  if (!answer.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
      soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
    }
    webkit_uri_scheme_response_set_content_type(response.get(),
                                                std::string(answer.headers[0].second).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Only the relay posts here, and only from the main frame (page_channel.hpp);
// the view's page must still be the start page's origin.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<State*>(data);
  const char* page = state->view != nullptr ? webkit_web_view_get_uri(state->view) : nullptr;
  if (!accepts_page_message({.main_frame = true, .origin = url_origin(page != nullptr ? page : "")},
                            state->start_url)) {
    return;
  }
  const GTextPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  if (text != nullptr && state->callbacks.on_message) {
    state->callbacks.on_message(std::string(text.get()));
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* state = static_cast<State*>(data);
  bool allow = true;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      allow = state->callbacks.on_navigation &&
              state->callbacks.on_navigation(uri != nullptr ? uri : "");
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      allow = state->callbacks.on_new_window && state->callbacks.on_new_window();
      break;
    default:
      return FALSE;  // responses keep the view's own handling
  }
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A new window is never created, whatever the policy said.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void evaluate_now(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void show_window(State& s) {
  if (s.window_shown) {
    return;
  }
  s.window_shown = true;
  if (s.show_limit_source != 0) {
    g_source_remove(s.show_limit_source);
    s.show_limit_source = 0;
  }
  gtk_widget_show(s.window);
}

gboolean on_show_limit(gpointer data) {
  auto* state = static_cast<State*>(data);
  state->show_limit_source = 0;  // this source ends with this call
  show_window(*state);
  return G_SOURCE_REMOVE;
}

// A finished load waiting for the page's own load event; owned by the call
// that waits.
struct PageLoadWait {
  State* state;
  bool reloaded;
};

// The page has run its scripts: WebKit reports a load finished before the
// page's module scripts have run, which happens before the page's load event.
// Now held scripts reach it, the window shows, and a reloaded page is given
// the state again.
void on_page_load_event(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PageLoadWait> wait(static_cast<PageLoadWait*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  // An error (the wait itself failed) counts as loaded: the page is as
  // loaded as it will be.
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_call_async_javascript_function_finish(view, result, &error)) {
    g_object_unref(value);
  }
  g_clear_error(&error);
  State& state = *wait->state;
  if (state.reloading) {
    return;  // the content process ended meanwhile: its reload takes over
  }
  state.scripts.open([view](const std::string& script) { evaluate_now(view, script); });
  // The page's first frame follows at once, over the page's own backdrop.
  show_window(state);
  if (wait->reloaded && state.callbacks.on_page_reloaded) {
    state.callbacks.on_page_reloaded();
  }
}

constexpr const char* WAIT_FOR_LOAD_EVENT =
    "return document.readyState === 'complete' ? null : new Promise((resolve) => "
    "addEventListener('load', () => resolve(null), {once: true}));";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<State*>(data);
  if (event == WEBKIT_LOAD_STARTED && state->reloading) {
    state->reload_started = true;
  }
  if (event != WEBKIT_LOAD_FINISHED) {
    return;
  }
  if (state->reloading && !state->reload_started) {
    return;  // the end of the load the ending process cut short
  }
  const bool reloaded = std::exchange(state->reloading, false);
  state->reload_started = false;
  if (reloaded) {
    // The page starts from its beginning: what was held for it is replaced
    // by what on_page_reloaded gives it.
    state->scripts.drop_held();
  }
  webkit_web_view_call_async_javascript_function(view, WAIT_FOR_LOAD_EVENT, -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_page_load_event,
                                                 new PageLoadWait{state, reloaded});
}

// The web content process has ended (a crash, memory pressure): the view
// shows nothing until the start page is loaded again in a new process. The
// scripts and the message channel of the content manager apply to it as to
// the first load.
gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                   gpointer data) {
  auto* state = static_cast<State*>(data);
  state->scripts.close();
  state->reloading = true;
  state->reload_started = false;
  webkit_web_view_load_uri(view, state->start_url.c_str());
  return TRUE;
}

// Whether the web view will take the dark appearance: it follows the GTK
// theme's dark preference, a theme named as a dark variant, or GTK_THEME
// naming one.
bool dark_appearance(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  char* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  const GTextPtr theme(theme_name);
  if (prefer_dark || (theme != nullptr && g_str_has_suffix(theme.get(), "-dark"))) {
    return true;
  }
  const char* theme_variable = g_getenv("GTK_THEME");
  return theme_variable != nullptr && g_str_has_suffix(theme_variable, ":dark");
}

// The window paints the page's backdrop in place of the theme's background:
// it is what shows until the web view has drawn its first frame.
void paint_backdrop(GtkWidget* window, BackdropColour backdrop) {
  char css[64];
  std::snprintf(css, sizeof css, "* { background-color: #%02x%02x%02x; }", backdrop.red,
                backdrop.green, backdrop.blue);
  const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  if (!gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr)) {
    return;
  }
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

UserScriptPtr main_frame_script(std::string_view source) {
  return UserScriptPtr(
      webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
}

// The same in the channel's own script world.
UserScriptPtr channel_world_script(const std::string& source) {
  return UserScriptPtr(
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                       std::string(CHANNEL_WORLD).c_str(), nullptr, nullptr));
}

// Main thread. Connects to the display once; later calls only repeat the answer.
bool connect_display(State& s) {
  if (s.gtk_ready || !s.gtk_failure.empty()) {
    return s.gtk_ready;
  }
  g_set_prgname("marovane-installer");
  g_set_application_name("Marovane");
  s.gtk_ready = gtk_init_check(nullptr, nullptr);
  if (!s.gtk_ready) {
    s.gtk_failure = display_failure();
  }
  return s.gtk_ready;
}

// Starts the web content and network processes ahead of the real view. A view
// made without a related view starts its content process only when it first
// loads; this one loads about:blank at once. Nothing here depends on the page.
void start_web_processes(State& s) {
  s.content_manager.reset(webkit_user_content_manager_new());
  GtkWidget* spare =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                              "user-content-manager", s.content_manager.get(), nullptr));
  if (spare == nullptr) {
    return;  // the real view then starts everything itself
  }
  s.spare_view.reset(GTK_WIDGET(g_object_ref_sink(spare)));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(s.spare_view.get()), "about:blank");
}

}  // namespace

GtkShell::GtkShell() : state_(std::make_unique<State>()) {}

GtkShell::~GtkShell() = default;

LoopProxy GtkShell::create_loop() {
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(number, on_close_signal, state_.get());
  }
  if (connect_display(*state_)) {
    start_web_processes(*state_);
  }
  state_->queue = std::make_shared<LoopQueue>();
  // Any thread: wakes the main context, whose queue source then drains.
  state_->queue->set_waker([wake = state_->wake] {
    wake->store(true);
    g_main_context_wakeup(nullptr);
  });
  return LoopProxy(state_->queue);
}

void GtkShell::install_edit_menu() {
  State& s = *state_;
  if (!s.edit_shortcuts.empty()) {
    return;
  }
  const auto control = GDK_CONTROL_MASK;
  const auto control_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // Set once, never resized: the accelerators point into it.
  s.edit_shortcuts = {
      {&s, GDK_KEY_z, control, WEBKIT_EDITING_COMMAND_UNDO},
      {&s, GDK_KEY_z, control_shift, WEBKIT_EDITING_COMMAND_REDO},
      {&s, GDK_KEY_x, control, WEBKIT_EDITING_COMMAND_CUT},
      {&s, GDK_KEY_c, control, WEBKIT_EDITING_COMMAND_COPY},
      {&s, GDK_KEY_v, control, WEBKIT_EDITING_COMMAND_PASTE},
      {&s, GDK_KEY_a, control, WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  attach_edit_shortcuts(s);
}

Status GtkShell::create_window(const WindowAttributes& attributes) {
  State& s = *state_;
  if (!s.gtk_ready) {
    return Failure{s.gtk_failure};
  }
  DisplaySize display = main_display_size();
  WindowPosition position = centred_position(display, attributes.width, attributes.height);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(s.window), attributes.title.c_str());
  // Not resizable: GTK then gives the window exactly its content's size and
  // tells the window manager that minimum and maximum are that size, which
  // also leaves no maximise button.
  gtk_window_set_resizable(GTK_WINDOW(s.window), FALSE);
  s.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(s.content, static_cast<gint>(attributes.width),
                              static_cast<gint>(attributes.height));
  gtk_container_add(GTK_CONTAINER(s.window), s.content);
  gtk_window_move(GTK_WINDOW(s.window), s.monitor.x + static_cast<gint>(position.x),
                  s.monitor.y + static_cast<gint>(position.y));
  g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete_event), &s);
  attach_edit_shortcuts(s);
  paint_backdrop(s.window, page_backdrop(dark_appearance(s.window)));
  // Shown when the page has loaded (or after a limit), so that the first
  // frame is the page's and never the toolkit's or the web view's own.
  gtk_widget_show(s.content);
  return Ok{};
}

Status GtkShell::create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) {
  State& s = *state_;
  if (s.window == nullptr) {
    return Failure{"there is no window to hold the web view"};
  }
  if (s.view != nullptr) {
    return Failure{"the window already holds a web view"};
  }
  s.callbacks = std::move(callbacks);
  s.start_url = settings.start_url;

  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure so the page is a secure context; CORS-enabled so module scripts
  // and other CORS-mode loads from the page's own origin are served.
  webkit_security_manager_register_uri_scheme_as_secure(security, settings.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, settings.scheme.c_str());
  webkit_web_context_register_uri_scheme(context, settings.scheme.c_str(), on_scheme_request,
                                         nullptr, nullptr);

  // Taken over from the spare view, whose process the real view shares.
  GObjectPtr<WebKitUserContentManager> content_manager =
      s.content_manager != nullptr
          ? std::move(s.content_manager)
          : GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  HeldWidgetPtr spare = std::move(s.spare_view);
  g_signal_connect(content_manager.get(), "script-message-received::ipc",
                   G_CALLBACK(on_script_message), &s);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(
          content_manager.get(), std::string(IPC_HANDLER_NAME).c_str(),
          std::string(CHANNEL_WORLD).c_str())) {
    return Failure{"the web view's message channel could not be registered"};
  }
  webkit_user_content_manager_add_script(
      content_manager.get(),
      channel_world_script(channel_relay_script(url_origin(settings.start_url), IPC_HANDLER_NAME))
          .get());
  // Document start, main frame only, in this order: the channel, then the
  // launch context, both before any script of the page.
  for (std::string_view source :
       {PAGE_CHANNEL_SCRIPT, std::string_view(settings.before_page_script)}) {
    webkit_user_content_manager_add_script(content_manager.get(), main_frame_script(source).get());
  }

  GtkWidget* view =
      spare != nullptr
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", spare.get(),
                                    "user-content-manager", content_manager.get(), nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                    "user-content-manager", content_manager.get(), nullptr));
  content_manager.reset();  // the view holds it
  spare.reset();            // the real view keeps the shared process running
  if (view == nullptr) {
    return Failure{"the web view could not be created"};
  }
  s.view = WEBKIT_WEB_VIEW(view);
  // Until the page paints, the view shows the page's backdrop, not white.
  const BackdropColour backdrop = page_backdrop(dark_appearance(view));
  const GdkRGBA backdrop_rgba{backdrop.red / 255.0, backdrop.green / 255.0, backdrop.blue / 255.0,
                              1.0};
  webkit_web_view_set_background_color(s.view, &backdrop_rgba);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &s);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &s);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
  gtk_box_pack_start(GTK_BOX(s.content), view, TRUE, TRUE, 0);
  gtk_widget_show(view);
  // The page takes the keyboard at once, as the window's only content.
  gtk_widget_grab_focus(view);
  webkit_web_view_load_uri(s.view, settings.start_url.c_str());
  s.show_limit_source = g_timeout_add(FIRST_SHOW_LIMIT_MS, on_show_limit, &s);
  return Ok{};
}

void GtkShell::evaluate_script(std::string script) { state_->scripts.evaluate(std::move(script)); }

std::optional<std::filesystem::path> GtkShell::choose_folder(
    std::string_view title, const std::optional<std::filesystem::path>& start) {
  State& s = *state_;
  if (!s.gtk_ready) {
    return std::nullopt;
  }
  const ToplevelPtr dialog(gtk_file_chooser_dialog_new(
      std::string(title).c_str(), s.window != nullptr ? GTK_WINDOW(s.window) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL, "_Select",
      GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (start) {
    gtk_file_chooser_set_current_folder(chooser, start->c_str());
  }
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    if (const GTextPtr name(gtk_file_chooser_get_filename(chooser)); name != nullptr) {
      chosen = std::filesystem::path(name.get());
    }
  }
  return chosen;
}

void GtkShell::show_fatal_error(std::string_view message) {
  State& s = *state_;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  if (std::this_thread::get_id() != s.main_thread) {
    // The alert belongs to the main thread; this caller waits for it, and the
    // main thread ends the process when it is dismissed.
    struct Call {
      GtkShell* shell;
      std::string message;
    };
    auto* call = new Call{this, std::string(message)};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          c->shell->show_fatal_error(c->message);
        },
        call);
    for (;;) {
      pause();
    }
  }
  // A failure found before the loop exists (an unusable embedded key) still
  // gets its alert: the display is connected here for it.
  if (connect_display(s)) {
    GtkWidget* alert = gtk_message_dialog_new(s.window != nullptr ? GTK_WINDOW(s.window) : nullptr,
                                              GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                              "%s", "Marovane");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s",
                                             std::string(message).c_str());
    gtk_window_set_title(GTK_WINDOW(alert), "Marovane");
    gtk_dialog_run(GTK_DIALOG(alert));
  }
  exit(1);
}

DisplaySize GtkShell::main_display_size() {
  State& s = *state_;
  if (!s.gtk_ready) {
    return {};
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return {};
  }
  gdk_monitor_get_geometry(monitor, &s.monitor);
  return DisplaySize{static_cast<double>(s.monitor.width), static_cast<double>(s.monitor.height)};
}

std::string_view GtkShell::web_view_missing_text() const {
  return "The installer needs the system web view (WebKitGTK on Linux). Install or update it "
         "from https://webkitgtk.org/ and run the installer again.";
}

void GtkShell::run(std::function<void(LoopEvent)> on_loop_event,
                   std::function<void(WindowEvent)> on_window_event) {
  State& s = *state_;
  s.on_loop_event = std::move(on_loop_event);
  s.on_window_event = std::move(on_window_event);
  if (s.close_requested_before_run) {
    s.on_window_event(WindowEvent::CloseRequested);
  }
  // Events posted before now are already in the queue: the first round drains them.
  s.queue_source = g_source_new(&QUEUE_SOURCE_FUNCS, sizeof(QueueSource));
  reinterpret_cast<QueueSource*>(s.queue_source)->state = &s;
  g_source_attach(s.queue_source, nullptr);
  s.wake->store(true);
  for (;;) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

void GtkShell::exit(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace marovane::platform
