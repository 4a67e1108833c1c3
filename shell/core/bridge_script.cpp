#include "core/bridge_script.h"

#include <nlohmann/json.hpp>

namespace shell::detail {

// Pending calls are kept by id and settled through __answer, whichever way the back end returns the
// answer: as the value of the Promise that __post returns, or by calling __answer itself.
static constexpr char const* BRIDGE_BODY = R"JS(
  const pending = new Map();
  let nextId = 1;
  function toBase64(bytes) {
    let text = "";
    for (let offset = 0; offset < bytes.length; offset += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(offset, offset + 0x8000));
    return btoa(text);
  }
  bridge.__answer = function (id, envelope) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (envelope !== null && typeof envelope === "object" && "ok" in envelope) call.resolve(envelope.ok);
    else call.reject(envelope !== null && typeof envelope === "object" ? envelope.error : envelope);
  };
  bridge.invoke = function (cmd, payload) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      const message = { id: id, cmd: String(cmd), key: KEY };
      if (payload instanceof ArrayBuffer) message.bytes = toBase64(new Uint8Array(payload));
      else if (payload instanceof Uint8Array) message.bytes = toBase64(payload);
      else message.payload = JSON.stringify(payload === undefined ? {} : payload);
      pending.set(id, { resolve: resolve, reject: reject });
      let sent;
      try {
        sent = bridge.__post(message);
      } catch (error) {
        bridge.__answer(id, { error: String(error) });
        return;
      }
      if (sent && typeof sent.then === "function")
        sent.then(function (envelope) { bridge.__answer(id, envelope); },
          function (error) { bridge.__answer(id, { error: String(error) }); });
    });
  };
)JS";

std::string bridge_script(std::string const& bridge_key, std::string const& transport)
{
    std::string script = "(function () {\n  if (window.__TARNWICK__ && window.__TARNWICK__.invoke) return;\n";
    script += "  const KEY = " + nlohmann::json(bridge_key).dump() + ";\n";
    script += "  const bridge = {};\n  window.__TARNWICK__ = bridge;\n";
    script += transport;
    script += "\n";
    script += BRIDGE_BODY;
    script += "  Object.defineProperty(window, \"__TARNWICK__\", { value: Object.freeze(bridge), writable: false, configurable: false, enumerable: true });\n";
    script += "})();\n";
    return script;
}

}
