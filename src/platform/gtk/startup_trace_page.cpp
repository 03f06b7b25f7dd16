/*
 * Feeds the start-up trace from WebKit signals and from the page's own performance entries. An
 * observer injected at document start leaves a mark in the page; one second after a load finishes,
 * a second script collects that mark with the other timings as JSON, and on_timings passes each
 * usable entry to the trace. The observer has to be registered before the page loads, or its mark
 * is missing from the collection. Both entry points return at once when the trace is off, so
 * nothing is connected or injected then.
 */
#include "src/platform/gtk/startup_trace_page.hpp"

#include <nlohmann/json.hpp>

#include "src/platform/startup_trace.hpp"

namespace vek_lib::platform::gtk {
namespace {

// The first change that a script makes to the page's root, once the parser is done with it.
constexpr const char* root_watch = R"JS((() => {
  const watch = new MutationObserver((records) => {
    if (document.readyState === "loading") return;
    const root = document.getElementById("root");
    if (!root || !records.some((r) => root === r.target || root.contains(r.target))) return;
    performance.mark("root changed by script");
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true });
})();)JS";

// Every timing the page keeps, as [wall-clock milliseconds, label].
constexpr const char* timings_script = R"JS((() => {
  const out = [];
  const at = (t, label) => { if (t > 0) out.push([performance.timeOrigin + t, label]); };
  const n = performance.getEntriesByType("navigation")[0];
  if (n) {
    at(n.requestStart, "page: document requested");
    at(n.responseEnd, "page: document received");
    at(n.domInteractive, "page: document parsed");
    at(n.domContentLoadedEventStart, "page: scripts run");
    at(n.loadEventStart, "page: loaded");
  }
  for (const r of performance.getEntriesByType("resource")) {
    const path = new URL(r.name).pathname;
    at(r.startTime, "page: request " + path);
    at(r.responseEnd, "page: received " + path);
  }
  for (const p of performance.getEntriesByType("paint")) at(p.startTime, "page: " + p.name);
  for (const m of performance.getEntriesByType("mark")) at(m.startTime, "page: " + m.name);
  return JSON.stringify(out);
})())JS";

// Wall-clock milliseconds to the monotonic seconds the host's own milestones use.
double monotonic_of_wall_ms(double wall_ms) {
    // Both clocks count microseconds, and their present difference is taken to hold for the
    // earlier event too. With a wall clock of 1000 s and a monotonic clock of 40 s the offset is
    // 960, so an event at 990000 ms lands at 990 - 960 = 30 s.
    const double offset = static_cast<double>(g_get_real_time() - g_get_monotonic_time()) / 1e6;
    return wall_ms / 1000.0 - offset;
}

void on_timings(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    // A null value means the evaluation failed; the trace then just lacks the page's lines.
    if (!value) return;
    char* text = jsc_value_to_string(value);
    // With exceptions turned off, text that is not JSON gives a discarded value, which the array
    // check below rejects. An exception must not travel up through GLib's C code.
    auto entries = nlohmann::json::parse(text ? text : "", nullptr, false);
    g_free(text);
    g_object_unref(value);
    if (!entries.is_array()) return;
    // The shape is tested before get(), which throws on a value of the wrong type.
    for (const auto& entry : entries)
        if (entry.is_array() && entry.size() == 2 && entry[0].is_number() && entry[1].is_string())
            startup_trace_at(monotonic_of_wall_ms(entry[0].get<double>()), entry[1].get<std::string>());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) startup_trace("load committed");
    if (event != WEBKIT_LOAD_FINISHED) return;
    startup_trace("load finished");
    // Late enough for the first render and paints, early enough for the benchmark's settle time.
    g_object_ref(view);
    // The reference taken above keeps the view alive while the timer waits. g_object_unref is the
    // source's destroy function, so it drops that reference when the source goes, even if the
    // timer never fired.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1000,
        [](gpointer data) -> gboolean {
            webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), timings_script, -1, nullptr, nullptr,
                                                nullptr, on_timings, nullptr);
            return G_SOURCE_REMOVE;
        },
        view, g_object_unref);
}

}  // namespace

void trace_web_context(WebKitWebContext* context, WebKitUserContentManager* content) {
    if (!startup_trace_enabled()) return;
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs for
    // its cast.
    g_signal_connect(context, "initialize-web-extensions",
                     G_CALLBACK(+[](WebKitWebContext*, gpointer) { startup_trace("web process asked for"); }),
                     nullptr);
    // Document start matters: changes made before the observer exists are not reported to it.
    WebKitUserScript* script =
        webkit_user_script_new(root_watch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager holds its own reference, so this one can go.
    webkit_user_script_unref(script);
}

void trace_web_view(WebKitWebView* view) {
    if (!startup_trace_enabled()) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace vek_lib::platform::gtk
