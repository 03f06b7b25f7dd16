// What a person meets on a screen: a screenshot in e2e/out/screenshots/ to look at, and axe-core's
// accessibility rules run over the page as it stands, failing on any breach of the WCAG success criteria
// (2.0 to 2.2, A and AA) whatever its impact, and on any other rule's serious or critical finding.
import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import { createRequire } from "node:module";

export const SHOTS = new URL("../out/screenshots/", import.meta.url);
const axeSource = readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const BLOCKING = new Set(["serious", "critical"]);
const WCAG = /^wcag(2|21|22)(a|aa)$/;

// Evaluated rather than added as a script element, so the page's content security policy has no say.
async function axeViolations(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(await axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map(({ id, impact, help, tags, nodes }) => ({
      id,
      impact,
      help,
      tags,
      nodes: nodes.map((n) => `${n.target.join(" ")}: ${n.failureSummary.replace(/\s+/g, " ")}`),
    }));
  });
  return violations.filter((v) => BLOCKING.has(v.impact) || v.tags.some((tag) => WCAG.test(tag)));
}

// Boxes whose content runs out of them sideways: an element that lets its overflow show and whose content is
// wider than it. Boxes that clip (truncation) or scroll are left alone.
const spills = (page) =>
  page.evaluate(() => {
    const found = [];
    for (const el of document.querySelectorAll("body *")) {
      const style = getComputedStyle(el);
      if (["inline", "contents", "none"].includes(style.display) || style.overflowX !== "visible") continue;
      if (el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1) {
        const name = `${el.tagName.toLowerCase()}${[...el.classList].map((c) => `.${c}`).join("")}`;
        found.push(`${name} is ${el.clientWidth}px wide, its content ${el.scrollWidth}px: "${el.textContent.slice(0, 60)}"`);
      }
    }
    return found;
  });

export const describeViolations = (violations) =>
  violations.map((v) => `${v.impact} ${v.id} (${v.help}):\n  ${v.nodes.join("\n  ")}`).join("\n");

/** Screenshot of the page (or of one element) under `name`, then nothing spilt and axe over the whole page. */
export async function lookAt(page, name, { element } = {}) {
  await mkdir(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await (element ?? page).screenshot({ path: new URL(`${name}.png`, SHOTS).pathname });
  const spilt = await spills(page);
  assert.equal(spilt.length, 0, `${name}: content runs out of its box:\n  ${spilt.join("\n  ")}`);
  await checkAccessible(page, name);
}

/** axe alone, for a page whose screenshots are taken element by element. */
export async function checkAccessible(page, name) {
  const violations = await axeViolations(page);
  assert.equal(violations.length, 0, `${name}:\n${describeViolations(violations)}`);
}
