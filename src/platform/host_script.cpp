/*
 * Builds the JavaScript that links a page with the host, in both directions. For a JSON call
 * without extra headers, invoke fires a DOM event that the bridge world catches, posts to the host
 * and answers with a second event carrying the same id. Raw bytes, calls with headers, and calls
 * whose event nobody takes go through fetch to the "ipc" scheme instead. Host events come back as
 * the text of dispatch_script, which runs the handlers that listen stored in the page under
 * numeric ids.
 */
#include "src/platform/host_script.hpp"

#include <nlohmann/json.hpp>

namespace vek_lib::platform {
namespace {

// The page side of the bridge. `invoke` sends JSON arguments as "application/json" and raw bytes as
// "application/octet-stream" with the caller's headers; any answer but 200 rejects with its text.
constexpr const char* core_script = R"JS((() => {
  if (window.__VANTLE_HOST__) return;
  const handlers = new Map();
  let nextHandler = 1;
  const errorText = (error) => (typeof error === "string" ? error : String((error && error.message) || error));

  // JSON calls without headers of their own go over WebKit's message channel, through the bridge's own
  // script world (only the top frame has it); the host routes them as it routes fetched ones.
  const channelCalls = new Map();
  let nextChannelCall = 1;
  document.addEventListener("vantle-bridge-answer", (event) => {
    const answer = JSON.parse(event.detail);
    const settle = channelCalls.get(answer.id);
    channelCalls.delete(answer.id);
    if (settle) settle(answer);
  });
  function overChannel(command, text) {
    const id = nextChannelCall++;
    const answer = new Promise((resolve) => channelCalls.set(id, resolve));
    const call = new CustomEvent("vantle-bridge-call", { cancelable: true, detail: JSON.stringify({ id, command, body: text }) });
    if (document.dispatchEvent(call)) {  // nobody took it: no channel in this page
      channelCalls.delete(id);
      return null;
    }
    return answer;
  }

  async function invoke(command, args, options) {
    const headers = Object.assign({}, options && options.headers);
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      for (const name of Object.keys(headers)) if (name.toLowerCase() === "content-type") delete headers[name];
      headers["Content-Type"] = "application/octet-stream";
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      const answer = Object.keys(headers).length === 0 ? overChannel(command, body) : null;
      if (answer) {
        const { status, text } = await answer;
        if (status !== 200) throw text;
        return text === "" ? null : JSON.parse(text);
      }
      headers["Content-Type"] = "application/json";
    }
    let response, text;
    try {
      response = await fetch("ipc://localhost/" + encodeURIComponent(command), { method: "POST", body, headers });
      text = await response.text();
    } catch (error) {
      throw errorText(error);
    }
    if (response.status !== 200) throw text;
    return text === "" ? null : JSON.parse(text);
  }

  async function listen(event, handler) {
    const id = nextHandler++;
    handlers.set(id, { event, handler });
    try {
      await invoke("plugin:event|listen", { event, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    return () => {
      if (!handlers.delete(id)) return Promise.resolve(null);
      return invoke("plugin:event|unlisten", { event, eventId: id });
    };
  }

  function __dispatch(event, payload) {
    for (const entry of Array.from(handlers.values())) {
      if (entry.event !== event) continue;
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error("handler of " + event + " failed:", error);
      }
    }
  }

  Object.defineProperty(window, "__VANTLE_HOST__", {
    value: { platform: "linux", invoke, listen, __dispatch },
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// The bridge's own script world: it takes the page's calls and posts them to the host's message handler
// "vantleBridge", which only this world can reach.
constexpr const char* bridge_world = R"JS((() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantleBridge;
  if (!channel) return;
  document.addEventListener("vantle-bridge-call", (event) => {
    if (typeof event.detail !== "string") return;
    const call = JSON.parse(event.detail);
    event.preventDefault();
    const answer = (status, text) =>
      document.dispatchEvent(new CustomEvent("vantle-bridge-answer", { detail: JSON.stringify({ id: call.id, status, text }) }));
    channel.postMessage({ command: encodeURIComponent(String(call.command)), body: String(call.body) }).then(
      (reply) => {
        const cut = reply.indexOf(" ");
        answer(Number(reply.slice(0, cut)), reply.slice(cut + 1));
      },
      (error) => answer(500, String((error && error.message) || error)));
  });
})();
)JS";

}  // namespace

// The page script relies on this listener calling preventDefault(): that makes dispatchEvent
// return false, which is how overChannel knows the call was taken. Where the channel is missing no
// listener is added, dispatchEvent returns true, and invoke falls back to fetch. The host's reply
// must be a status, one space and the text; it is cut at the first space, so "200 [1, 2]" gives
// 200 and "[1, 2]", with later spaces kept.
std::string bridge_world_script() { return bridge_world; }

// The bridge comes first so that window.__VANTLE_HOST__ exists when the service scripts run. If
// the result runs twice in one page, the bridge part returns early and keeps its registered
// handlers, but the service parts run again.
std::string host_script(const std::vector<PageScript>& service_scripts) {
    std::string script = core_script;
    // Parts run in the order of the vector. Each sits in its own try block, so its top-level let
    // and const names stay local to it. The newline after the source keeps a closing line comment
    // from swallowing the brace, and the message goes through JSON so that quotes in a service
    // name cannot end the string literal.
    for (const auto& part : service_scripts) {
        if (part.source.empty()) continue;
        // One service's broken script must not take the others with it.
        script += "try {\n" + part.source + "\n} catch (error) { console.error(" +
                  nlohmann::json(part.service + " page script failed:").dump() + ", error); }\n";
    }
    return script;
}

// Escaping covers the event name only; payload_json goes in unchanged, so callers must pass
// complete JSON text. For "saved" and {"id":7} the call ends in __dispatch("saved", {"id":7}); and
// the leading test makes it do nothing in a page without the bridge. Invalid UTF-8 in the name is
// replaced instead of throwing.
std::string dispatch_script(const std::string& event, const std::string& payload_json) {
    // ensure_ascii keeps U+2028/U+2029 and other odd characters out of the script text.
    return "window.__VANTLE_HOST__ && window.__VANTLE_HOST__.__dispatch(" +
           nlohmann::json(event).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ", " +
           payload_json + ");";
}

}  // namespace vek_lib::platform
