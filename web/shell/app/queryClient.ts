// The one server-state cache of the front end. A failed request is tried
// once more; regaining window focus refetches nothing, since the studio polls
// what it needs on its own schedule.

import { QueryClient } from "@tanstack/react-query";

export function createStudioQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: 1,
        refetchOnWindowFocus: false,
      },
    },
  });
}

export const studioQueryClient = createStudioQueryClient();
