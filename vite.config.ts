import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is served from the executable's embedded table, so the output
// folder must be self-contained and referenced by absolute "/assets/" paths.
export default defineConfig({
  root: "web",
  base: "/",
  plugins: [react()],
  build: {
    // Each build folder gets its own copy, so parallel builds never clash.
    outDir: process.env.ZUVI_DIST_DIR ?? "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
    rollupOptions: {
      input: {
        index: "web/index.html",
        // The Node Library's sample media are emitted through the module that
        // names them, so they are embedded whether or not a panel shows them yet.
        nodePreviews: "web/generation/catalogue/previews.ts",
      },
      // Entries keep their exports, so the preview lookup itself is what the window loads.
      preserveEntrySignatures: "exports-only",
    },
  },
  server: { port: 1430, strictPort: true, host: "127.0.0.1" },
  test: {
    root: ".",
    include: ["web/**/*.test.ts", "web/**/*.test.tsx", "tests/fake-cloud/**/*.test.ts"],
    environment: "jsdom",
    setupFiles: ["web/test/setup.ts"],
    // A test that draws a whole dialog in jsdom or runs FFmpeg takes about a
    // second alone; on a shared two-core builder it can be starved for several.
    // The time-out is there to end a hang, not to measure speed.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // One worker per core this run may use (Node counts the cores of the
    // process's CPU affinity: taskset, a container's cpuset). The runner's
    // default keeps one core back, which leaves half of a two-core builder idle.
    maxWorkers: availableParallelism(),
  },
});
