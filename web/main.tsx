import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { takeDesktopDrops } from "./bridge";
import { initI18n } from "./i18n";
import { Studio, composeStudio, installTestEntry } from "./studio";

// The stored language must be known before the first render; English comes
// with this chunk, so only another stored language is waited for.
const strings = initI18n();

const { services } = composeStudio();
installTestEntry();
takeDesktopDrops();

const container = document.getElementById("root");
if (container) {
  void strings.then(() =>
    createRoot(container).render(
      <StrictMode>
        <Studio services={services} />
      </StrictMode>,
    ),
  );
}
