#pragma once
// The start-up trace's view of the web view: when the web process is asked for, the load's steps, and
// the page's own timings (its requests, parse, paints and the first change of its root by script),
// printed on the host's clock once the page has loaded. Does nothing unless the trace is on.
#include <webkit2/webkit2.h>

namespace vek_lib::platform::gtk {

// Before the web view exists: watches the context for its web process and the page for its root.
void trace_web_context(WebKitWebContext* context, WebKitUserContentManager* content);

// Once the web view exists: its load steps and, after the load, the page's timings.
void trace_web_view(WebKitWebView* view);

}  // namespace vek_lib::platform::gtk
