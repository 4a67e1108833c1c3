// The bridge's transport over HTTP: one POST /invoke per call, the key percent-encoded in a header (the
// server decodes header values) and the arguments' JSON text put into the body unchanged. The answer is
// the value of the Promise that __post returns.
(function () {
  if (window.__TARNWICK__) return;
  window.__TARNWICK__ = {
    __post: function (message) {
      const body = message.bytes !== undefined
        ? JSON.stringify({ cmd: message.cmd, bytes: message.bytes })
        : "{\"cmd\":" + JSON.stringify(message.cmd) + ",\"args\":" + message.payload + "}";
      return fetch("/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "Tarnwick-Key": encodeURIComponent(message.key) },
        body: body,
      }).then(function (response) { return response.json(); });
    },
  };
})();
