// Worst cases for message Markdown: each construct nested and repeated until the text reaches a size;
// and a corpus of ordinary messages, every one of which must show as Markdown. The unit tests check what
// the renderer decides for them and benchmarks/markdown_bound.mjs times them in Chromium; the client
// itself never imports this.

export interface StressCase {
  construct: string;
  shape: string;
  text: string;
}

/** A shape of a construct: the text for a count, growing with the count. */
type Shape = readonly [shape: string, make: (n: number) => string];

const times = (n: number, piece: (i: number) => string) => Array.from({ length: n }, (_, i) => piece(i)).join("");
const nested = (open: string, core: string, close: string) => (n: number) => open.repeat(n) + core + close.repeat(n);
/** Blocks of `depth` levels, repeated. */
const nestedRepeated =
  (open: string, core: string, close: string, depth: number, gap = " ") =>
  (n: number) =>
    (open.repeat(depth) + core + close.repeat(depth) + gap).repeat(n);
const lines = (line: (i: number) => string) => (n: number) => times(n, (i) => `${line(i)}\n`);

function emphasis(marker: string): Shape[] {
  const m = marker;
  return [
    ["pairs", (n) => `${m}a${m} `.repeat(n)],
    ["pairs on lines", lines(() => `${m}a${m} ${m}b${m}`)],
    ["nested", nested(`${m}a `, "x", ` a${m}`)],
    ["nested 8 deep, repeated", nestedRepeated(`${m}a `, "x", ` a${m}`, 8)],
    ["openers", (n) => `${m}a `.repeat(n)],
    ["closers", (n) => `a${m} `.repeat(n)],
    ["one run", (n) => m.repeat(n)],
    ["runs in words", (n) => `a${m}b`.repeat(n)],
  ];
}

const list = (marker: (i: number) => string): Shape[] => [
  ["items", lines((i) => `${marker(i)} item *${i}*`)],
  ["two markers a line", lines((i) => `${marker(i)} ${marker(i)} x`)],
  ["sixteen markers a line", lines((i) => `${`${marker(i)} `.repeat(16)}x`)],
  ["staircase", lines((i) => `${"   ".repeat(i % 16)}${marker(i)} step`)],
  ["ever deeper", lines((i) => `${"   ".repeat(i)}${marker(i)} deeper`)],
  ["loose items", (n) => times(n, (i) => `${marker(i)} a\n\n`)],
  ["markers alone", lines((i) => marker(i))],
];

/** Thai is written without blanks between words. */
const THAI = "การประชุมครั้งนี้จะพูดถึงแผนงานของไตรมาสหน้าและงบประมาณที่ทีมต้องใช้";
const prose = (i: number) =>
  `Thanks for the update on the **launch plan**. I went through the [numbers](https://example.org/report/${i}) ` +
  `again and the *Friday* cohort still looks strong; \`signups\` grew 18% week on week and @ben confirmed it.`;
const linkRow = (i: number) =>
  `| ${i + 1} | Fix the ${i % 2 ? "sign-in" : "upload"} retry | [#${1200 + i}](https://git.example.org/vantle/pull/${1200 + i}) |\n`;
const linkItem = (i: number) => `- [Release notes for build ${i + 1}](https://example.org/builds/${i + 1}/notes)`;
/** One version of a changelog: a heading, its date, and lists of changes with their pull requests. */
const release = (i: number) =>
  `## v2.${40 - (i % 40)}.0 (2026-0${(i % 9) + 1}-1${i % 10})\n\n` +
  ["Added", "Changed", "Fixed"]
    .map(
      (section, s) =>
        `### ${section}\n\n${times(
          4,
          (k) =>
            `- ${section === "Fixed" ? "No longer" : "Now"} **${["sign-in", "uploads", "threads", "search"][k]}** ` +
            `handles \`${["retry", "timeouts", "drafts", "filters"][(k + s) % 4]}\` better ([#${1000 + i * 12 + s * 4 + k}](https://git.example.org/vantle/pull/${1000 + i * 12 + s * 4 + k}))\n`,
        )}`,
    )
    .join("\n") +
  "\n";

const CONSTRUCTS: Record<string, Shape[]> = {
  text: [
    ["one paragraph", (n) => "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ".repeat(n)],
    ["paragraphs", (n) => "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n\n".repeat(n)],
    ["lines", lines(() => "Lorem ipsum dolor sit amet.")],
    ["one word", (n) => "ab".repeat(n)],
    ["one hyphenated word", (n) => "a-b".repeat(n)],
    ["one path", (n) => "a/b".repeat(n)],
    ["long words", (n) => `${"a-b_c".repeat(60)} `.repeat(n)],
    ["Thai without spaces", (n) => THAI.repeat(n)],
    ["prose with marks", (n) => times(n, (i) => `${prose(i)} `)],
  ],
  "bullet lists": [
    ...list(() => "-"),
    ["task items", lines(() => "- [x] done")],
    ["two markers a line, carriage returns", (n) => "- - x\r".repeat(n)],
  ],
  "ordered lists": list((i) => `${i + 1}.`),
  quotes: [
    ["lines", lines((i) => `> line ${i}`)],
    ["sixteen markers a line", lines(() => `${"> ".repeat(16)}x`)],
    ["lazy lines", lines((i) => (i % 2 ? "lazy" : "> quoted"))],
    ["quote and list a line", lines(() => `${"- > ".repeat(8)}x`)],
    ["staircase", lines((i) => `${"> ".repeat(i % 16)}step`)],
    ["separate quotes", (n) => "> q\n\n".repeat(n)],
  ],
  "emphasis *": emphasis("*"),
  "emphasis _": emphasis("_"),
  "strong **": emphasis("**"),
  "strong __": emphasis("__"),
  "strong emphasis ***": emphasis("***"),
  "strikethrough ~~": emphasis("~~"),
  "strikethrough ~": emphasis("~"),
  links: [
    ["inline", (n) => "[a](https://example.org/a) ".repeat(n)],
    ["with titles", (n) => '[a](/b "t") '.repeat(n)],
    ["open brackets", (n) => `${"[".repeat(n)}](x)`],
    ["close brackets", (n) => `x${"]".repeat(n)}`],
    ["bracket pairs", (n) => "[a] ".repeat(n)],
    ["nested brackets", nested("[", "a", "](u)")],
    ["nested 8 deep, repeated", nestedRepeated("[", "a", "](u)", 8)],
    ["open destinations", (n) => "[a](b ".repeat(n)],
    ["references", (n) => times(n, (i) => `[r${i}] `) + "\n\n" + times(n, (i) => `[r${i}]: /u${i}\n`)],
    ["one reference used often", (n) => "[r] ".repeat(n) + "\n\n[r]: /u"],
    ["definitions", lines((i) => `[d${i}]: /u${i} "t"`)],
    ["images", (n) => "![a](https://example.org/i.png) ".repeat(n)],
    ["nested images", nested("![", "a", "](u)")],
    ["images in links", (n) => "[![a](/i)](/l) ".repeat(n)],
  ],
  autolinks: [
    ["angle brackets", (n) => "<https://example.org/a> ".repeat(n)],
    ["www", (n) => "www.example.org ".repeat(n)],
    ["http", (n) => "https://example.org/a?b=c ".repeat(n)],
    ["email", (n) => "ada@example.org ".repeat(n)],
    ["email on lines", lines(() => "a@b.c d@e.f")],
    ["long www", (n) => `www.${"a.".repeat(n)}b`],
    ["long path", (n) => `https://example.org/${"a_(".repeat(n)}`],
    ["parentheses", (n) => `(www.example.org/${"(".repeat(n)}${")".repeat(n)})`],
    ["unclosed angle", (n) => "<https://a ".repeat(n)],
    ["dots and at signs", (n) => "a.@".repeat(n)],
  ],
  tables: [
    ["rows", (n) => `| a | b | c |\n|---|:-:|--:|\n${times(n, (i) => `| ${i} | row | *x* |\n`)}`],
    ["columns", (n) => `${"| a ".repeat(n)}|\n${"|---".repeat(n)}|\n${"| b ".repeat(n)}|\n`],
    [
      "square",
      (n) => {
        const side = Math.ceil(Math.sqrt(n));
        return `${"|h".repeat(side)}|\n${"|-".repeat(side)}|\n${`${"|c".repeat(side)}|\n`.repeat(side)}`;
      },
    ],
    ["cells full of marks", (n) => `| a | b |\n|---|---|\n${"| *a* **b** [c](d) `e` | ~~f~~ _g_ @h |\n".repeat(n)}`],
    ["many small tables", (n) => "| a |\n|---|\n| b |\n\n".repeat(n)],
    [
      "wide header, short rows",
      (n) => {
        const side = Math.ceil(Math.sqrt(n));
        return `${"|h".repeat(side)}|\n${"|-".repeat(side)}|\n${"|\n".repeat(side * 4)}`;
      },
    ],
    ["delimiter rows", lines(() => "|---|---|")],
    ["pipes", (n) => "|".repeat(n)],
    ["pipe rows without delimiter", lines(() => "| a | b |")],
    ["tables in lists", (n) => "- | a |\n  |---|\n  | b |\n".repeat(n)],
    ["one column, 220 cells a row", (n) => `| h |\n|---|\n${`${"| c ".repeat(220)}|\n`.repeat(n)}`],
    ["rows with links", (n) => `| # | change | link |\n|--:|---|---|\n${times(n, linkRow)}`],
  ],
  "ordinary shapes": [
    ["changelog", (n) => times(n, release)],
    ["link list", lines(linkItem)],
  ],
  code: [
    ["fenced blocks", (n) => "```\nx *y*\n```\n".repeat(n)],
    ["unclosed fence", (n) => `\`\`\`\n${"x *y*\n".repeat(n)}`],
    ["one long code line", (n) => `\`\`\`\n${"x-y_z/".repeat(n)}\n\`\`\``],
    ["long code lines", (n) => `\`\`\`\n${`${"x-y_z/ ".repeat(40)}\n`.repeat(n)}\`\`\``],
    ["inline spans", (n) => "`a` ".repeat(n)],
    ["unmatched backtick runs", (n) => times(n, (i) => `${"`".repeat((i % 64) + 1)}a `)],
    ["one backtick run", (n) => "`".repeat(n)],
    ["distinct backtick runs", (n) => times(n, (i) => `${"`".repeat(n - i)}a `)],
    ["indented blocks", (n) => "    x\n\n".repeat(n)],
    ["fences in lists", (n) => "- ```\n  x\n  ```\n".repeat(n)],
    ["tilde fences", (n) => "~~~\nx\n~~~\n".repeat(n)],
  ],
  footnotes: [
    ["references", (n) => times(n, (i) => `a[^f${i}] `) + "\n\n" + times(n, (i) => `[^f${i}]: note ${i}\n`)],
    ["one note referenced often", (n) => "a[^f] ".repeat(n) + "\n\n[^f]: note"],
    ["undefined references", (n) => "a[^f] ".repeat(n)],
    ["definitions only", lines((i) => `[^f${i}]: note`)],
    ["chained notes", (n) => "a[^f0]\n\n" + times(n, (i) => `[^f${i}]: see[^f${i + 1}]\n`)],
    ["notes in notes", (n) => `a[^f]\n\n[^f]: ${nested("x[^f ", "y", "]")(n)}`],
  ],
  headings: [
    ["atx", lines((i) => `# heading ${i}`)],
    ["setext", lines((i) => (i % 2 ? "===" : "heading"))],
    ["marks in headings", lines(() => "###### *a* _b_ [c](d)")],
  ],
  mentions: [
    ["handles", (n) => "@ada ".repeat(n)],
    ["glued handles", (n) => "@a.".repeat(n)],
  ],
  "raw html": [
    ["inline tags", (n) => "<b>a</b> ".repeat(n)],
    ["open comment", (n) => `<!-- ${"x ".repeat(n)}`],
    ["open comments", (n) => "<!-- a ".repeat(n)],
    ["block tags", lines(() => "<div>")],
    ["open attributes", (n) => '<a href="'.repeat(n)],
  ],
  "escapes and entities": [
    ["escapes", (n) => "\\*a\\_ ".repeat(n)],
    ["entities", (n) => "&amp; &#x41; &copy; ".repeat(n)],
    ["hard breaks", lines(() => "a  ")],
  ],
  mixtures: [
    ["inline mix", (n) => "*a* _b_ **c** ~~d~~ [e](f) `g` <https://h.i> www.j.k @l &amp; ".repeat(n)],
    ["nested mix", nested("*a _b **c ~~d [e ", "x", "](f) d~~ c** b_ a*")],
    ["nested mix, repeated", nestedRepeated("*a _b **c ~~d [e ", "x", "](f) d~~ c** b_ a*", 4)],
    ["containers and marks a line", lines(() => "- > 1. > *a* [b](c) `d` ~~e~~")],
    ["open everything", (n) => "*_**~~[`<".repeat(n)],
    ["close everything", (n) => ">`](u)~~**_*".repeat(n)],
    ["random", randomMix],
  ],
};

/** A seeded mixture of every other shape's pieces, so each run sees the same text. */
function randomMix(n: number): string {
  const pieces = Object.values(CONSTRUCTS)
    .flat()
    .filter(([shape]) => shape !== "random")
    .map(([, make]) => make(2));
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
  return times(n, () => pieces[next() % pieces.length] + (next() % 3 === 0 ? "\n" : " "));
}

export const STRESS_CONSTRUCTS = Object.keys(CONSTRUCTS);

/** The text of the shape at a count that keeps it within `size` characters and near it (99%). */
function fill(make: (n: number) => string, size: number): string {
  // Grow the count from the length so far (at most 16 times at once) until it is too long, then narrow
  // the bracket [low, high): by reading the count off the line between its ends, and by halving it,
  // in turns, so that a shape that does not grow in step with its count still ends soon.
  let low = 1;
  let best = make(1);
  let high = Infinity;
  let highLength = Infinity;
  for (let step = 0; high - low > 1 && best.length < size * 0.99; step++) {
    let n: number;
    if (!Number.isFinite(high)) n = Math.min(Math.max(Math.floor((low * size) / best.length), low + 1), low * 16);
    else if (step % 2 === 0) n = low + Math.floor(((size - best.length) * (high - low)) / (highLength - best.length));
    else n = Math.floor((low + high) / 2);
    n = Math.min(Math.max(n, low + 1), high - 1);
    const text = make(n);
    if (text.length <= size) {
      low = n;
      best = text;
    } else {
      high = n;
      highLength = text.length;
    }
  }
  return best;
}

/** Every shape of every construct at about `size` characters. */
export function stressCases(size: number): StressCase[] {
  return Object.entries(CONSTRUCTS).flatMap(([construct, shapes]) =>
    shapes.map(([shape, make]) => ({ construct, shape, text: fill(make, size) })),
  );
}

/** A long technical note: headings, prose, lists, a table and code, about `size` characters. */
function technicalNote(size: number): string {
  const section = (i: number) =>
    `## ${i + 1}. The ${["upload pass", "realtime channel", "store file", "updater"][i % 4]}\n\n${prose(i)}\n\n` +
    `${times(5, (k) => `- step ${k + 1}: check \`${["chunk", "socket", "key", "manifest"][i % 4]}.${k}\` and see [the log](https://example.org/log/${i}/${k})\n`)}\n` +
    `| case | before | after |\n|---|--:|--:|\n${times(4, (k) => `| ${k} | ${100 + k} ms | ${40 + k} ms |\n`)}\n` +
    `\`\`\`ts\n${times(6, (k) => `const step${k} = await run(${k}, { retries: ${k % 3} }); // ${i}\n`)}\`\`\`\n\n`;
  let text = "";
  for (let i = 0; text.length < size; i++) text += section(i);
  return text;
}

/** Ordinary messages of the kinds a team posts, each of which shows as Markdown. */
export function ordinaryCorpus(): { name: string; text: string }[] {
  return [
    { name: "a changelog of 10 versions", text: times(10, release) },
    { name: "a changelog of 40 versions", text: times(40, release) },
    {
      name: "a table of 3 columns and 100 rows, a link in each",
      text: `| # | change | link |\n|--:|---|---|\n${times(100, linkRow)}`,
    },
    { name: "a list of 100 links", text: lines(linkItem)(100) },
    { name: "a technical note of 30 KB", text: technicalNote(30_000) },
    { name: "a technical note of 100 KB", text: technicalNote(100_000) },
    { name: "six paragraphs of prose", text: times(6, (i) => `${prose(i)}\n\n`) },
    { name: "a 10 KB paragraph of prose", text: times(30, (i) => `${prose(i)} `) },
    {
      name: "a code-heavy answer",
      text: `Here is the fix:\n\n${times(8, (i) => `Step ${i + 1}, in \`src/step${i}.ts\`:\n\n\`\`\`ts\n${times(25, (k) => `  if (rows[${k}].total > limit) out.push(\`*\${rows[${k}].name}*\`); // [${k}]\n`)}\`\`\`\n\n`)}`,
    },
    { name: "a Thai status update", text: `สรุปการประชุม\n\n${times(20, (i) => `- ${THAI} (${i + 1})\n`)}` },
  ];
}
