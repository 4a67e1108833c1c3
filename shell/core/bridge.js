// The page bridge: window.__TARNWICK__.invoke(cmd, payload) returning a Promise.
//
// Runs right after the back end's transport, which leaves window.__TARNWICK__ = { __post } in place.
// __post(message) sends the message {id, cmd, key, payload (the arguments as JSON text) or bytes
// (base64)}; the answer comes back as the value of the Promise __post returns, or through a call of
// __answer(id, envelope) by the back end. The shell puts the bridge key in as JSON text in place of the
// placeholder that KEY is set to.
(function () {
  const bridge = window.__TARNWICK__;
  if (!bridge || bridge.invoke) return;
  const KEY = BRIDGE_KEY;
  // Pending calls are kept by id and settled through __answer, whichever way the answer returns.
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
  Object.defineProperty(window, "__TARNWICK__", { value: Object.freeze(bridge), writable: false, configurable: false, enumerable: true });
})();
