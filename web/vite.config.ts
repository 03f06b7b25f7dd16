import { readFileSync } from "node:fs";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { resolveBuildValues } from "./buildValues.ts";
import { workerPlugins } from "./workerPlugins.mjs";

const env = process.env;
const buildValues = resolveBuildValues(env, () => readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8"));

// The platform service modules (web/desktop/platform/) keep their own name for window, event, image and
// app; the other seven share the name "dist-js" and differ by their content hash.
const namedPlatformChunks = new Set(["window", "event", "image", "app"]);
function platformChunkFileName(chunk: { name: string; facadeModuleId: string | null }): string {
  const id = chunk.facadeModuleId?.replaceAll("\\", "/") ?? "";
  if (id.includes("/desktop/platform/") && !namedPlatformChunks.has(chunk.name)) return "assets/dist-js-[hash].js";
  return "assets/[name]-[hash].js";
}

export default defineConfig({
  plugins: [react()],
  worker: { plugins: workerPlugins },
  define: Object.fromEntries(
    Object.entries(buildValues).map(([k, v]) => [`import.meta.env.VANTLE_${k}`, JSON.stringify(v)]),
  ),
  build: {
    outDir: env.VANTLE_WEB_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: { output: { chunkFileNames: platformChunkFileName } },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./test-setup.ts"],
    // Limits that catch a hang, not a slow machine: on two busy processors one render can take seconds.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
  },
});
