// The file dialog's page script: native message boxes in place of the page's alert and confirm. They
// answer asynchronously: alert returns a Promise of nothing and confirm a Promise of the choice, so
// callers must await them.
(function () {
  window.alert = function (message) {
    return window.__TARNWICK__.invoke("plugin:dialog|message", { message: String(message) });
  };
  window.confirm = function (message) {
    return window.__TARNWICK__.invoke("plugin:dialog|confirm", { message: String(message) });
  };
})();
