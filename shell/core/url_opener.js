// The URL opener's page script: sends link clicks that would open a new window to the system's handler,
// for the four schemes the opener takes. Listening on window in the bubbling phase lets the page's own
// handlers go first.
(function () {
  const SCHEMES = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target ? target.closest("a[href], area[href]") : null;
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    // An SVG link's href is an animated value whose text is its baseVal.
    const href = typeof link.href === "string" ? link.href : link.href && link.href.baseVal;
    let url;
    try { url = new URL(href, document.baseURI); } catch (error) { return; }
    if (!SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    window.__TARNWICK__.invoke("plugin:opener|open_url", { url: url.href });
  });
})();
