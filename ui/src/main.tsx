import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

function AppRoot() {
  return <main>Tarnwick</main>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
