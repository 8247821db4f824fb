// The GTK 3 window with a WebKitGTK web view, built as a module that the program loads on demand.
#include "platform/linux/web_window_module.h"

#include <glib-unix.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

void write_message(char* message, std::size_t message_size, const char* text) {
  if (message_size > 0) std::snprintf(message, message_size, "%s", text);
}

// The dashboard is one local site: a link that leads elsewhere must not turn the window into a
// general browser, so navigation stays on the origin the window was opened on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer origin) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* prefix = static_cast<const char*>(origin);
  const std::size_t length = std::strlen(prefix);
  const bool same_origin =
      uri != nullptr && std::strncmp(uri, prefix, length) == 0 &&
      (uri[length] == '\0' || uri[length] == '/' || uri[length] == '?' || uri[length] == '#');
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !same_origin) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A page process that dies leaves a blank view; say why on the console, where a user who
// started the program from a terminal looks.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(
      stderr, "web window: the page process ended (%s)\n",
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit exceeded" : "crashed");
}

// A stop request ends the program the way closing the window does.
gboolean on_stop_signal(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int hushlog_run_web_window(
    const char* title, const char* url, int width, int height, char* message,
    std::size_t message_size) {
  if (!gtk_init_check(nullptr, nullptr)) {
    write_message(message, message_size, "no display to open a window on");
    return HUSHLOG_WEB_WINDOW_NO_DISPLAY;
  }

  // Nothing the dashboard shows is worth keeping between runs, and a local site has nothing to
  // cache: an ephemeral context writes no browsing data under the user's home and the
  // document-viewer cache model keeps the page process small.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The pages are plain documents; software drawing spares loading a GL stack into the
  // page process, which on machines without a GPU costs far more memory than it saves time.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-developer-extras", FALSE, "enable-webgl", FALSE, "enable-webaudio", FALSE,
      "enable-page-cache", FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(context);
  if (view == nullptr) {
    write_message(message, message_size, "cannot create the web view");
    return HUSHLOG_WEB_WINDOW_FAILED;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  // Found once the menu entry's installer has put the icon into the user's icon theme.
  gtk_window_set_icon_name(GTK_WINDOW(window), "hushlog");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGINT, on_stop_signal, window);
  g_unix_signal_add(SIGTERM, on_stop_signal, window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<char*>(url));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return HUSHLOG_WEB_WINDOW_CLOSED;
}
