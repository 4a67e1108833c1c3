// The bridge's transport over HTTP: one POST /invoke per call, the key percent-encoded in a header (the
// server decodes header values) and the arguments' JSON text put into the body unchanged. The body goes
// as a Blob: fetch takes a large Blob far sooner than the same text as a string. The answer is the value
// of the Promise that __post returns.
(function () {
  if (window.__TARNWICK__) return;
  window.__TARNWICK__ = {
    __post: function (message) {
      const text = message.bytes !== undefined
        ? JSON.stringify({ cmd: message.cmd, bytes: message.bytes })
        : "{\"cmd\":" + JSON.stringify(message.cmd) + ",\"args\":" + message.payload + "}";
      return fetch("/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "Tarnwick-Key": encodeURIComponent(message.key) },
        body: new Blob([text]),
      }).then(function (response) { return response.json(); });
    },
  };
})();
