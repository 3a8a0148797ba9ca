import { QueryClientProvider } from "@tanstack/react-query";

import { AppShell } from "../shell/app/AppShell";
import { studioQueryClient } from "../shell/app/queryClient";
import type { StudioServices } from "../shell/app/studioServices";
import { WindowControls } from "../shell/chrome/WindowControls";

/** The front end's root: one server-state cache around the studio shell and the window controls. */
export function Studio({ services }: { services: StudioServices }) {
  return (
    <QueryClientProvider client={studioQueryClient}>
      <AppShell services={services} />
      <WindowControls />
    </QueryClientProvider>
  );
}
