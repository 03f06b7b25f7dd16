// The command bridge's round trip for a cheap command (meeting_recorder_status), called from the page in
// the real host, beside WebKit's own script-message channel in the same view (the floor of this web
// view). Prints figures; asserts nothing. Run through benchmarks/host_benchmarks.sh.
import { test } from "node:test";

import { startHost } from "../e2e/desktop/harness.mjs";

const CALLS = 10000;

test("bridge round trip", { timeout: 600000 }, async () => {
  const host = await startHost();
  try {
    const figures = await host.page(
      `const calls = args[0];
       // Calls are timed in runs of ten when the page's clock is too coarse to time one.
       let step = Infinity;
       for (let i = 0, last = performance.now(); i < 1000; i++) {
         const now = performance.now();
         if (now > last) step = Math.min(step, now - last);
         last = now;
       }
       const batch = step > 0.02 ? 10 : 1;
       const summary = (times) => {
         times.sort((a, b) => a - b);
         const mean = times.reduce((a, b) => a + b, 0) / times.length;
         return { mean, median: times[Math.floor(times.length / 2)], p99: times[Math.floor(times.length * 0.99)] };
       };
       const bridgeCall = () => window.__VANTLE_HOST__.invoke("meeting_recorder_status");
       const channelCall = () => window.webkit.messageHandlers.echo.postMessage({});
       for (let i = 0; i < 500; i++) {
         await bridgeCall();
         await channelCall();
       }
       // The two take turns, a run each, so that whatever else the machine does weighs on both alike.
       const bridgeTimes = [], channelTimes = [];
       const timed = async (call) => {
         const start = performance.now();
         for (let j = 0; j < batch; j++) await call();
         return (performance.now() - start) / batch;
       };
       for (let i = 0; i < calls; i += batch) {
         bridgeTimes.push(await timed(bridgeCall));
         channelTimes.push(await timed(channelCall));
       }
       const bridge = summary(bridgeTimes);
       const channel = summary(channelTimes);
       return { bridge, channel, batch, step };`.replace(/^/, "done(await (async () => {").concat("})());"),
      CALLS,
    );
    if (figures.pageError) throw new Error(figures.pageError);
    const ms = (v) => `${v.toFixed(3)} ms`;
    const line = (name, f) => `${name}: mean ${ms(f.mean)}, median ${ms(f.median)}, p99 ${ms(f.p99)}`;
    console.log(`bridge round trip, ${CALLS} calls (timed in runs of ${figures.batch}; clock step ${figures.step === null ? "above 0.1 ms" : figures.step + " ms"})`);
    console.log(line("  bridge (meeting_recorder_status)", figures.bridge));
    console.log(line("  WebKit script-message channel  ", figures.channel));
    console.log(`  bridge / channel: mean ${(figures.bridge.mean / figures.channel.mean).toFixed(2)}, median ${(figures.bridge.median / figures.channel.median).toFixed(2)} (target at most 1.50)`);
  } finally {
    await host.quit();
  }
});
