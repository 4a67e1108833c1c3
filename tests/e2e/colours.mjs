// How far the colour an element paints stands out from the surface it sits on, measured in the page.

/**
 * Installs window.surfaceContrast(element, property) in the page: the largest difference of a red,
 * green or blue channel (0 to 255) between the element's `property` colour (a background or a
 * stroke) laid over the surface under it, and that surface alone. The surface is every ancestor's
 * background painted from the root down, so tints and opaque colours combine as the page draws them.
 */
export function installContrastProbe(page) {
  return page.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = 1;
    canvas.height = 1;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    const pixel = () => [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    window.surfaceContrast = (element, property) => {
      context.clearRect(0, 0, 1, 1);
      const ancestors = [];
      for (let node = element.parentElement; node !== null; node = node.parentElement) ancestors.unshift(node);
      for (const ancestor of ancestors) {
        context.fillStyle = getComputedStyle(ancestor).backgroundColor;
        context.fillRect(0, 0, 1, 1);
      }
      const surface = pixel();
      context.fillStyle = getComputedStyle(element)[property];
      context.fillRect(0, 0, 1, 1);
      const painted = pixel();
      return Math.max(...painted.map((channel, index) => Math.abs(channel - surface[index])));
    };
  });
}

/** The contrasts of the elements the locator finds, in document order. */
export function contrasts(locator, property = "backgroundColor") {
  return locator.evaluateAll(
    (elements, property) => elements.map((element) => window.surfaceContrast(element, property)),
    property,
  );
}

/** Waits until no transition or animation of the page is running. */
export const animationsDone = (page) =>
  page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished)));
