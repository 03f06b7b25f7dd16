// What people paste into a channel, in Chromium against the stand-in: a wide table of 150 rows with a link
// and code in every cell, and a log of 1,500 lines in a fence. Each shows as Markdown (a table, a block of
// code), never as its source; folded to its start with its button under it, and whole on Show more. In
// both themes, wide and narrow, with screenshots in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { control, launchBrowser, openSignedIn, scrollUpTo, subscribedTo, waitFor } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const GENERAL = 102;
const BEN = 12;
const COLUMNS = 12;
const TABLE_ROWS = 150;
const LOG_LINES = 1500;

const times = (n, f) => Array.from({ length: n }, (_, i) => f(i)).join("");
const wideTable = () =>
  `Build status per region, as of this morning:\n\n|${times(COLUMNS, (c) => ` region ${c + 1} |`)}\n|${"---|".repeat(COLUMNS)}\n` +
  times(TABLE_ROWS, (r) => `|${times(COLUMNS, (c) => ` [run ${r}.${c}](https://ci.example.org/r/${r}/${c}) \`ok-${c}\` |`)}\n`);
const logLine = (i) =>
  `2026-05-12T10:${String(Math.floor(i / 60) % 60).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}Z ${["INFO", "WARN", "DEBUG"][i % 3]} upload pass: chunk ${i} sent (${100 + ((i * 13) % 900)} ms)`;
const log = () => `The upload pass from last night:\n\n\`\`\`\n${times(LOG_LINES, (i) => `${logLine(i)}\n`)}\`\`\``;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

/** What a message's body shows: its blocks, its fold, and whether any of its source shows as text. */
const bodyOf = (page, id) =>
  page.evaluate((id) => {
    const md = document.querySelector(`article.msg[data-id="${id}"] .md`);
    if (!md) return null;
    const text = md.textContent;
    return {
      folded: md.classList.contains("is-folded"),
      busy: md.matches("[aria-busy], .is-pending"),
      tables: md.querySelectorAll("table").length,
      rows: md.querySelectorAll("tbody tr").length,
      links: md.querySelectorAll("td a[href]").length,
      cellCode: md.querySelectorAll("td code").length,
      codeLines: (md.querySelector("pre code")?.textContent.match(/\n/g) ?? []).length,
      source: text.includes("```") || text.includes("|---") || text.includes("](https://"),
    };
  }, id);

for (const theme of ["light", "dark"]) {
  for (const [name, width] of [
    ["wide", 1280],
    ["narrow", 390],
  ]) {
    test(`a pasted table of ${TABLE_ROWS} rows and a log of ${LOG_LINES} lines show as Markdown, folded and whole (${theme}, ${name})`, async () => {
      await control("POST", "reset");
      const table = await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body: wideTable() });
      const logged = await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body: log() });
      const page = await browser.newPage();
      try {
        await page.setViewportSize({ width, height: 800 });
        await page.emulateMedia({ colorScheme: theme });
        await openSignedIn(page);
        const sidebar = page.getByRole("navigation", { name: "Conversations" });
        await sidebar.getByRole("button", { name: "general" }).click();
        const pane = page.locator("section.pane-conversation");
        await page.getByRole("region", { name: "#general" }).waitFor();
        await subscribedTo(GENERAL);
        await page.locator(".pane-conversation [role=log]:not([aria-busy])").waitFor();

        // The log, newest, at the bottom: a block of code held to the fold, its button under it.
        const logRow = pane.locator(`article.msg[data-id="${logged.id}"]`);
        await waitFor(async () => (await bodyOf(page, logged.id))?.busy === false, { what: "the log's start" });
        const logStart = await bodyOf(page, logged.id);
        assert.ok(logStart.folded && logStart.codeLines > 0 && !logStart.source, JSON.stringify(logStart));
        await logRow.getByText("This message is shortened.").waitFor({ state: "attached" });
        await lookAt(page, `pasted-log-folded-${theme}-${name}`);

        await logRow.getByRole("button", { name: "Show more" }).click();
        await waitFor(async () => (await bodyOf(page, logged.id)).codeLines === LOG_LINES, {
          timeout: 60_000,
          what: "every line of the log",
        });
        const logWhole = await bodyOf(page, logged.id);
        assert.ok(!logWhole.folded && !logWhole.source, JSON.stringify(logWhole));
        await logRow.getByRole("button", { name: "Show less" }).scrollIntoViewIfNeeded();
        await lookAt(page, `pasted-log-unfolded-${theme}-${name}`);
        await logRow.getByRole("button", { name: "Show less" }).click();

        // The table, further up: a table from its first rows, and all of them on Show more.
        const tableRow = await scrollUpTo(pane, pane.locator(`article.msg[data-id="${table.id}"]`));
        await waitFor(async () => (await bodyOf(page, table.id))?.busy === false, { what: "the table's start" });
        const tableStart = await bodyOf(page, table.id);
        assert.ok(tableStart.folded && tableStart.tables === 1 && tableStart.rows > 0, JSON.stringify(tableStart));
        assert.ok(!tableStart.source, JSON.stringify(tableStart));
        await tableRow.scrollIntoViewIfNeeded();
        await lookAt(page, `pasted-table-folded-${theme}-${name}`);

        await tableRow.getByRole("button", { name: "Show more" }).click();
        await waitFor(async () => (await bodyOf(page, table.id)).rows === TABLE_ROWS, {
          timeout: 60_000,
          what: "every row of the table",
        });
        const tableWhole = await bodyOf(page, table.id);
        assert.deepEqual(
          { ...tableWhole, codeLines: undefined },
          {
            folded: false,
            busy: false,
            tables: 1,
            rows: TABLE_ROWS,
            links: TABLE_ROWS * COLUMNS,
            cellCode: TABLE_ROWS * COLUMNS,
            codeLines: undefined,
            source: false,
          },
        );
        await lookAt(page, `pasted-table-unfolded-${theme}-${name}`);
      } finally {
        await page.close();
      }
    });
  }
}
