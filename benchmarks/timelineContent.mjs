// The messages timeline_compare.mjs posts: an everyday mix of a team channel from a seeded generator, and
// heavy shapes: every shape of the stress generator (markdownStress.ts, wherever it lives in the
// tree) plus shapes of pasted content that no generator of the client holds.
import { readdir, readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

/** A seeded generator (mulberry32): the same seed, the same messages. */
export function seeded(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return { next, int, pick: (list) => list[int(list.length)], between: (lo, hi) => lo + int(hi - lo + 1) };
}

const times = (n, piece) => Array.from({ length: n }, (_, i) => piece(i)).join("");

const WORDS = (
  "the launch plan upload retry notes draft review build release meeting numbers cohort design sidebar " +
  "thread channel figures table budget schedule client server socket timeout invoice week Friday morning " +
  "customer feedback question answer issue fix test page link report summary agenda slides deadline"
).split(" ");
const CHAT = [
  "Morning all!",
  "Sounds good to me.",
  "I'll take a look after lunch.",
  "Can someone review the sign-in change?",
  "Pushed the fix, the build is green again.",
  "Running five minutes late to the standup.",
  "Thanks, that helps a lot.",
  "Where did we put the launch checklist?",
  "The numbers for last week are in.",
  "Let's move the design review to Thursday.",
  "Agreed, ship it.",
  "Does anyone have the customer's contact?",
];
const EMOJI = ["🎉", "👍", "🙏", "🚀", "😅", "✅", "☕", "🔥"];
const HANDLES = ["@ben", "@chloe", "@dev", "@ada"];
const RTL = [
  "صباح الخير، هل وصلت ملاحظات الاجتماع؟",
  "سأرسل التقرير بعد الظهر إن شاء الله.",
  "בוקר טוב, הבנייה החדשה עובדת אצלי.",
  "תודה רבה, אני אבדוק את זה מחר בבוקר.",
];
const link = (r) => `https://example.org/${r.pick(["docs", "tickets", "builds", "notes"])}/${r.between(100, 9999)}`;

function sentence(r) {
  const words = times(r.between(6, 16), () => `${r.pick(WORDS)} `).trim();
  const marked = r.int(4) === 0 ? words.replace(/(\w+) (\w+)$/, `**$1** $2`) : words;
  return `${marked[0].toUpperCase()}${marked.slice(1)}${r.pick([".", ".", ".", "?", "!"])}`;
}
const paragraph = (r, count = r.between(2, 6)) => times(count, () => `${sentence(r)} `).trim();

function shortChat(r) {
  const roll = r.int(20);
  if (roll === 0) return r.pick(RTL);
  if (roll < 4) return `${r.pick(HANDLES)} ${r.pick(CHAT)}`;
  if (roll < 7) return `${r.pick(CHAT)} ${r.pick(EMOJI)}`;
  if (roll < 9) return `${r.pick(CHAT)} ${link(r)}`;
  return r.pick(CHAT);
}

function codeBlock(r) {
  const lines = r.between(5, 40);
  const lang = r.pick(["ts", "py", "sh", ""]);
  return `\`\`\`${lang}\n${times(lines, (i) => `${"  ".repeat(i % 3)}const step${i} = await run("${r.pick(WORDS)}", { retries: ${i % 4} });\n`)}\`\`\``;
}

function smallTable(r) {
  const columns = r.between(3, 5);
  const rows = r.between(3, 10);
  const head = times(columns, (c) => `| ${["name", "owner", "status", "due", "note"][c]} `);
  return `${head}|\n${"|---".repeat(columns)}|\n${times(rows, () => `${times(columns, () => `| ${r.pick(WORDS)} `)}|\n`)}`;
}

/** 1 to 4 KB: headings, prose, a list, sometimes code or a table. */
function longNote(r) {
  const size = r.between(1000, 4000);
  let text = `## ${sentence(r).replace(/[.?!]$/, "")}\n\n`;
  while (text.length < size) {
    const part = r.int(5);
    if (part === 0) text += `${times(r.between(2, 5), () => `- ${sentence(r)}\n`)}\n`;
    else if (part === 1 && text.length + 600 < size) text += `${codeBlock(r)}\n\n`;
    else if (part === 2) text += `${smallTable(r)}\n`;
    else text += `${paragraph(r)}\n\n`;
  }
  return text.trim();
}

const KINDS = [
  [60, shortChat],
  [10, (r) => times(r.between(1, 3), () => `${paragraph(r)}\n\n`).trim()],
  [6, (r) => `${sentence(r)}\n\n${times(r.between(2, 7), () => `- ${sentence(r)}\n`)}`],
  [5, (r) => `${sentence(r)}\n\n${times(r.between(2, 7), (i) => `${i + 1}. ${sentence(r)}\n`)}`],
  [6, (r) => `${sentence(r)}\n\n${codeBlock(r)}`],
  [5, (r) => `${sentence(r)}\n\n${smallTable(r)}`],
  [4, (r) => `${sentence(r)} See [the ${r.pick(WORDS)} page](${link(r)}) and ${link(r)}.`],
  [3, (r) => `${paragraph(r, 2)}\n\n${r.pick(RTL)} ${r.pick(RTL)}`],
  [4, longNote],
];
const TOTAL_WEIGHT = KINDS.reduce((sum, [w]) => sum + w, 0);

/** `count` ordinary messages of a team channel: bodies and their authors (runs of one person). */
export function ordinaryMessages(count, seed, authors) {
  const r = seeded(seed);
  const out = [];
  let author = r.pick(authors);
  for (let i = 0; i < count; i++) {
    if (r.int(3) === 0) author = r.pick(authors);
    let roll = r.int(TOTAL_WEIGHT);
    const [, make] = KINDS.find(([w]) => (roll -= w) < 0);
    out.push({ author, body: make(r) });
  }
  return out;
}

// Heavy shapes of pasted content.
const KB = 1000;
const fillTo = (size, piece) => {
  let text = "";
  for (let i = 0; text.length < size; i++) text += piece(i);
  return text;
};
function wideLinkTable(rows) {
  const head = `${times(12, (c) => `| col ${c + 1} `)}|\n${"|---".repeat(12)}|\n`;
  return (
    head +
    times(
      rows,
      (r) => `${times(12, (c) => `| [item ${r}-${c}](https://example.org/items/${r}/${c}) \`v${r}.${c}\` `)}|\n`,
    )
  );
}
const fourColumns = (rows) =>
  `| # | task | owner | state |\n|--:|---|---|---|\n${times(rows, (i) => `| ${i + 1} | ${WORDS[i % WORDS.length]} the ${WORDS[(i * 7) % WORDS.length]} | ${["Ada", "Ben", "Chloe", "Dev"][i % 4]} | ${i % 3 ? "done" : "open"} |\n`)}`;
const logLine = (i) =>
  `2026-05-12T10:${String(Math.floor(i / 60) % 60).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}.${String((i * 37) % 1000).padStart(3, "0")}Z ${["INFO", "INFO", "WARN", "DEBUG"][i % 4]} upload pass: chunk ${i} sent to /meetings/41/chunks (${100 + ((i * 13) % 900)} ms)`;
const logBlock = (lines) => `\`\`\`\n${times(lines, (i) => `${logLine(i)}\n`)}\`\`\``;
const linkParagraph = (links) =>
  `Sources: ${times(links, (i) => `[build ${i + 1}](https://ci.example.org/builds/${i + 1}) `).trim()}`;

function designDoc(size) {
  const r = seeded(39);
  let text = "# Meetings upload: design\n\n";
  for (let s = 1; ; s++) {
    const section =
      `## ${s}. ${sentence(r).replace(/[.?!]$/, "")}\n\n${paragraph(r, 5)}\n\n${paragraph(r, 4)}\n\n` +
      `${times(5, (k) => `${k + 1}. ${sentence(r)}\n`)}\n### Figures\n\n${smallTable(r)}\n${paragraph(r, 3)}\n\n` +
      `${times(4, () => `- ${sentence(r)}\n`)}\n${codeBlock(r)}\n\n`;
    if (text.length + section.length > size) break;
    text += section;
  }
  for (let more = `${paragraph(r)}\n\n`; text.length + more.length <= size; more = `${paragraph(r)}\n\n`) text += more;
  return text;
}

const escapesTable = (size) => {
  const head = `${times(10, (c) => `| h${c} `)}|\n${"|---".repeat(10)}|\n`;
  return (
    head +
    fillTo(
      size - head.length,
      (i) => `${times(10, (c) => `| a\\|b \\*${i}\\* &amp; &lt;${c}&gt; &#169; \\\\ \\_x\\_ `)}|\n`,
    )
  );
};
const tableLines = (size, end) =>
  `| a | b | c |${end}|---|---|---|${end}${fillTo(size, (i) => `| ${i} | row *${i}* | [x](https://example.org/${i}) |${end}`)}`;
const codeLines = (size, end) => `\`\`\`${end}${fillTo(size, (i) => `${logLine(i)}${end}`)}\`\`\``;

/** The shapes no generator of the client holds: [size label, construct, shape, text]. */
export function pastedShapes(sizes) {
  const fixed = [
    [null, "pasted", "table of 12 columns, link and code in each cell, 65 rows", wideLinkTable(65)],
    [null, "pasted", "table of 12 columns, link and code in each cell, 150 rows", wideLinkTable(150)],
    [null, "pasted", "table of 4 columns, 250 rows", fourColumns(250)],
    [null, "pasted", "fenced log of 650 lines", logBlock(650)],
    [null, "pasted", "fenced log of 1,500 lines", logBlock(1500)],
    [null, "pasted", "one paragraph of 330 links", linkParagraph(330)],
    [null, "pasted", "design document of 39 KB", designDoc(39 * KB)],
  ];
  const sized = sizes.flatMap((size) => [
    [size, "pasted", "wide table, escapes and entities in cells", escapesTable(size)],
    [size, "pasted", "table, CR line ends", tableLines(size, "\r")],
    [size, "pasted", "table, CRLF line ends", tableLines(size, "\r\n")],
    [size, "pasted", "fenced code, CR line ends", codeLines(size, "\r")],
    [size, "pasted", "fenced code, CRLF line ends", codeLines(size, "\r\n")],
  ]);
  const megabyte = [null, "pasted", "a megabyte of short lines", fillTo(1_000_000 - 20, (i) => `ok ${i}\n`)];
  return [...fixed, ...sized, megabyte].map(([size, construct, shape, text]) => ({
    size: size ?? text.length,
    construct,
    shape,
    text,
  }));
}

async function findFile(dir, name) {
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    if (entry.name === "node_modules" || entry.name.startsWith(".")) continue;
    const full = path.join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return full;
    if (entry.isDirectory()) {
      const found = await findFile(full, name);
      if (found) return found;
    }
  }
  return null;
}

/** The stress generator of the tree, transpiled with the client's TypeScript into `work`. */
export async function loadStressGenerator(top, work) {
  let source = null;
  for (const dir of ["web", "benchmarks", "e2e"]) source ??= await findFile(path.join(top, dir), "markdownStress.ts");
  if (!source) throw new Error("markdownStress.ts is nowhere in web/, benchmarks/ or e2e/");
  const ts = createRequire(path.join(top, "web", "package.json"))("typescript");
  const { outputText } = ts.transpileModule(await readFile(source, "utf8"), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  const out = path.join(work, "markdownStress.mjs");
  await writeFile(out, outputText);
  return { source: path.relative(top, source), ...(await import(pathToFileURL(out).href)) };
}

/** The heavy shapes at the given sizes: the stress generator's, then the pasted ones. */
export function heavyShapes(stress, sizes) {
  const generated = sizes.flatMap((size) => stress.stressCases(size).map((c) => ({ size, ...c })));
  return [...generated, ...pastedShapes(sizes)];
}
