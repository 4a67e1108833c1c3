// Renders a component under a colour-mode store of its own that records every mode it shows.
import type { ReactElement } from "react";
import { render } from "@testing-library/react";
import { createColorModeStore } from "../settings/colorMode";
import { ColorModeContext } from "../settings/useColorMode";

export function renderWithColorMode(ui: ReactElement, committed = "dark") {
  const colorModes = createColorModeStore();
  colorModes.commit(committed);
  const shown: string[] = [];
  colorModes.subscribe(() => shown.push(colorModes.get().shown));
  render(<ColorModeContext value={colorModes}>{ui}</ColorModeContext>);
  return { colorModes, shown };
}
