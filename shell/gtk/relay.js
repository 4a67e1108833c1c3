// The window's relay (see transport.js): posts each call's text to the message handler and hands the
// answer text back. A call the window cannot read is refused with the reason, and answered from here.
(function () {
  const handler = window.webkit.messageHandlers.tarnwick;
  const answer = (text) => document.dispatchEvent(new CustomEvent("tarnwick:answer", { detail: text }));
  document.addEventListener("tarnwick:call", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const fail = (reason) => {
      let id;
      try { id = JSON.parse(text).id; } catch (error) { return; }
      answer(JSON.stringify({ id: id, error: reason }));
    };
    // Posted at once; a post that throws rejects like one the window refuses.
    new Promise((resolve) => resolve(handler.postMessage(text))).then(
      (reply) => (typeof reply === "string" ? answer(reply) : fail("the window gave no answer")),
      (error) => fail(error instanceof Error ? error.message : String(error)));
  });
})();
