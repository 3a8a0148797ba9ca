// The route table: add a module's routes here. Each route is
// { method, path ("/a/:param/b"), auth (bearer token required), handle(ctx) },
// and `handle` answers a reply description (see `send` in ../server.mjs).

import { assetRoutes } from "./assets.mjs";
import { authRoutes } from "./auth.mjs";
import { generationRoutes } from "./generation.mjs";
import { mediaRoutes } from "./media.mjs";
import { storageRoutes } from "./storage.mjs";
import { taskRoutes } from "./tasks.mjs";
import { toolRoutes } from "./tools.mjs";
import { updateRoutes } from "./updates.mjs";
import { userRoutes } from "./user.mjs";

export const defaultRoutes = [
  ...authRoutes,
  ...userRoutes,
  ...taskRoutes,
  ...generationRoutes,
  ...assetRoutes,
  ...storageRoutes,
  ...mediaRoutes,
  ...toolRoutes,
  ...updateRoutes,
];
