import { QueryClientProvider } from "@tanstack/react-query";

import { AppShell } from "./app/AppShell";
import { studioQueryClient } from "./app/queryClient";
import { WindowControls } from "./chrome";

/** The front end's root: one server-state cache around the studio shell and the window controls. */
export function App() {
  return (
    <QueryClientProvider client={studioQueryClient}>
      <AppShell />
      <WindowControls />
    </QueryClientProvider>
  );
}
