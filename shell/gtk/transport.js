// The bridge's transport in the window: each message goes as JSON text to the web view's script message
// handler "tarnwick" (WebWindow::MESSAGE_HANDLER); the answers come back through __answer.
(function () {
  if (window.__TARNWICK__) return;
  window.__TARNWICK__ = {
    __post: (message) => { window.webkit.messageHandlers.tarnwick.postMessage(JSON.stringify(message)); },
  };
})();
