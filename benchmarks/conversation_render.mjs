#!/usr/bin/env node
// Conversation pane benchmark in Chromium (production build) with many messages loaded in one
// conversation: a realtime message arriving (from the cache write to the end of its commit), a character
// typed into the composer (the same), and how far the view moves when an older page is put in front.
// Prints medians with the machine's CPU count; never fails on them.
//
// Usage: node benchmarks/conversation_render.mjs [--messages N] [--rounds N]   (needs npm ci in web/ and e2e/)
// Not part of CI.
import { cpus } from "node:os";
import { median, openFixturePage } from "./fixturePage.mjs";

const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const count = option("--messages", 5000);
const rounds = option("--rounds", 31);
const ms = (value) => `${value.toFixed(2)} ms`;

const { page, close } = await openFixturePage("conversation-bench", { viewport: { width: 1280, height: 900 } });
try {
  await page.waitForFunction(() => typeof window.runConversationBench === "function");
  await page.evaluate(() => window.runConversationBench(200, 5)); // warm-up: code loaded and compiled once
  const result = await page.evaluate(([n, r]) => window.runConversationBench(n, r), [count, rounds]);
  console.log(`Conversation pane in Chromium (production build), ${count} messages loaded, ${cpus().length} CPUs:`);
  console.log(`  a realtime message arriving commits in ${ms(median(result.arriveMs))} median ` +
    `(max ${ms(Math.max(...result.arriveMs))}, target under 8 ms); rows changed per arrival: ` +
    `median ${median(result.rowsChanged)}, max ${Math.max(...result.rowsChanged)}`);
  console.log(`  a character typed into the composer commits in ${ms(median(result.typeMs))} median ` +
    `(max ${ms(Math.max(...result.typeMs))}, target under 4 ms)`);
  console.log(`  an older page of 50 put in front moves the view by ${median(result.olderDriftPx).toFixed(2)} px median ` +
    `(max ${Math.max(...result.olderDriftPx).toFixed(2)} px, target within 1 px)`);
} finally {
  await close();
}
