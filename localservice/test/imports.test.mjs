import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { importCircles } from "../../scripts/import-circles.mjs";

test("the stand-in's modules import one another without a circle", () => {
  assert.deepEqual(importCircles(fileURLToPath(new URL("..", import.meta.url))), []);
});
