import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { initI18n } from "./i18n";
import { Studio, composeStudio, installTestEntry } from "./studio";

// The stored language must be known before the first render.
initI18n();

const { services } = composeStudio();
installTestEntry();

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Studio services={services} />
    </StrictMode>,
  );
}
