// How far the colour an element paints stands out from the surface it sits on, and the colours it
// paints, measured in the page.

/**
 * Installs two probes in the page. window.surfaceContrast(element, property): the largest difference
 * of a red, green or blue channel (0 to 255) between the element's `property` colour (a background
 * or a stroke) laid over the surface under it, and that surface alone. window.paintedColour(element,
 * property): the element's background, or with property "color" its text colour over that
 * background, laid over the surface at the element's opacity (a disabled button's 40 %), as
 * [red, green, blue]. The surface is every ancestor's background painted from the root down, so
 * tints and opaque colours combine as the page draws them.
 */
export function installContrastProbe(page) {
  return page.evaluate(() => {
    const canvas = () => {
      const element = document.createElement("canvas");
      element.width = 1;
      element.height = 1;
      return element;
    };
    const surfaceCanvas = canvas();
    const context = surfaceCanvas.getContext("2d", { willReadFrequently: true });
    const layer = canvas();
    const layerContext = layer.getContext("2d");
    const pixel = () => [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    const paintSurface = (element) => {
      context.clearRect(0, 0, 1, 1);
      const ancestors = [];
      for (let node = element.parentElement; node !== null; node = node.parentElement) ancestors.unshift(node);
      for (const ancestor of ancestors) {
        context.fillStyle = getComputedStyle(ancestor).backgroundColor;
        context.fillRect(0, 0, 1, 1);
      }
    };
    window.surfaceContrast = (element, property) => {
      paintSurface(element);
      const surface = pixel();
      context.fillStyle = getComputedStyle(element)[property];
      context.fillRect(0, 0, 1, 1);
      const painted = pixel();
      return Math.max(...painted.map((channel, index) => Math.abs(channel - surface[index])));
    };
    window.paintedColour = (element, property) => {
      paintSurface(element);
      const style = getComputedStyle(element);
      layerContext.clearRect(0, 0, 1, 1);
      for (const colour of property === "color" ? [style.backgroundColor, style.color] : [style.backgroundColor]) {
        layerContext.fillStyle = colour;
        layerContext.fillRect(0, 0, 1, 1);
      }
      context.globalAlpha = Number(style.opacity);
      context.drawImage(layer, 0, 0);
      context.globalAlpha = 1;
      return pixel();
    };
  });
}

/** The colours the elements the locator finds paint for `property` ("backgroundColor" or "color"), in document order. */
export function paintedColours(locator, property = "backgroundColor") {
  return locator.evaluateAll(
    (elements, property) => elements.map((element) => window.paintedColour(element, property)),
    property,
  );
}

/** The contrast ratio of two [red, green, blue] colours, from 1 to 21, as the WCAG define it. */
export function contrastRatio(first, second) {
  const luminance = (colour) => {
    const [red, green, blue] = colour.map((channel) => {
      const value = channel / 255;
      return value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
  };
  const [lighter, darker] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (lighter + 0.05) / (darker + 0.05);
}

/** The surface contrasts of the elements the locator finds, in document order. */
export function contrasts(locator, property = "backgroundColor") {
  return locator.evaluateAll(
    (elements, property) => elements.map((element) => window.surfaceContrast(element, property)),
    property,
  );
}

/**
 * Waits until no transition or animation of the page is running, also those that start while it
 * waits; one cancelled on the way (a state that flips back) has ended too.
 */
export const animationsDone = (page) =>
  page.evaluate(async () => {
    const running = () => document.getAnimations().filter((animation) => animation.playState !== "finished");
    for (let now = running(); now.length > 0; now = running()) {
      await Promise.all(now.map((animation) => animation.finished.catch(() => {})));
    }
  });
