// The yardstick: a bare WebKitGTK view in a 520 x 400 window showing a
// one-line local page, or the page at the address given as the argument,
// with nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Marovane");
  gtk_window_set_default_size(GTK_WINDOW(window), 520, 400);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  if (argc > 1) {
    // The page's scripts are modules, which a page from a file may load only with this.
    webkit_settings_set_allow_file_access_from_file_urls(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>One line of text.</p>", "file:///");
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
}
