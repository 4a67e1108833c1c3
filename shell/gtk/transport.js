// The bridge's transport in the window. The page's script world has no message handler: each call's text
// goes as a "tarnwick:call" event to the relay (relay.js), which runs in a script world of its own in the
// app's top frame only, and the relay hands every answer back as a "tarnwick:answer" event holding the
// text {"id": ID, "ok": VALUE} or {"id": ID, "error": VALUE}. Frames and other documents have no relay.
(function () {
  if (window.__TARNWICK__) return;
  document.addEventListener("tarnwick:answer", (event) => {
    if (typeof event.detail !== "string") return;
    let answer;
    try { answer = JSON.parse(event.detail); } catch (error) { return; }
    window.__TARNWICK__.__answer(answer.id, answer);
  });
  window.__TARNWICK__ = {
    __post: (message) => {
      const text = "{\"id\":" + JSON.stringify(message.id) + ",\"key\":" + JSON.stringify(message.key)
        + ",\"cmd\":" + JSON.stringify(message.cmd)
        + (message.bytes !== undefined ? ",\"bytes\":" + JSON.stringify(message.bytes) : ",\"args\":" + message.payload) + "}";
      document.dispatchEvent(new CustomEvent("tarnwick:call", { detail: text }));
    },
  };
})();
