// Where message Markdown is parsed. A text that costs little (most of what people write) is parsed on the
// page as its row is drawn, so that the row shows whole in the frame that first shows it, as far as a
// task's share of parsing goes; the rest come in the next tasks. A dearer one goes to the client's workers,
// so that no text, however it is written, holds up the page's script thread: they are started as the first
// such text comes, and are handed the latest asked for first, each a worker of its own while there is room
// for another. Which way a text goes is read from the text alone, and both give the same tree. Results are
// kept per text, so a row drawn again is not parsed again.
import { markdownCost } from "./markdownCost";
import type { MarkdownMode, ParsedMarkdown } from "./markdownPlan";
import { parseMarkdown } from "./markdownTree";

/** Longer text is shown as plain text, not parsed at all. */
export const MARKDOWN_CHAR_LIMIT = 200_000;
/** A parse nobody waits for any more is ended once it has run this long; a shorter one is let finish. */
export const SLOW_PARSE_MS = 250;
/** At most this many workers parse at once; further texts wait for the first to be free. */
export const MAX_WORKERS = 3;
/**
 * A text of at most PAGE_TEXT_CHARS whose estimated cost is at most PAGE_COST_BOUND is parsed on the page;
 * a task spends at most PAGE_PARSE_MS on such parses. The estimate counts drawing too, which is done on
 * the page either way: the parse of a text under the bound is a fraction of it, about 20 ms at the most.
 */
export const PAGE_TEXT_CHARS = 4000;
export const PAGE_COST_BOUND = 60;
export const PAGE_PARSE_MS = 30;
/**
 * The parsed texts kept, counted in characters and in the drawing weight of their trees: a tree takes far
 * more memory than its text, and a page that holds hundreds of megabytes of them spends long pauses
 * collecting its garbage.
 */
const CACHE_CHARS = 4_000_000;
const CACHE_WEIGHT = 150_000;

const PLAIN: ParsedMarkdown = { kind: "plain" };

type Done = (result: ParsedMarkdown) => void;
type Parse = (text: string, mode: MarkdownMode) => ParsedMarkdown;

/**
 * Keyed by the text itself: a string keeps its hash once it is taken, where a key made of it would be
 * hashed whole at every look-up, and a row looks its text up each time it is drawn.
 */
const cache = new Map<string, Partial<Record<MarkdownMode, ParsedMarkdown>>>();
let cachedChars = 0;
let cachedWeight = 0;
const weightOf = (result: ParsedMarkdown | undefined) => (result?.kind === "tree" ? result.weight : 0);

function remember(text: string, mode: MarkdownMode, result: ParsedMarkdown): void {
  let entry = cache.get(text);
  if (entry?.[mode]) return;
  if (!entry) {
    entry = {};
    cache.set(text, entry);
    cachedChars += text.length;
  }
  entry[mode] = result;
  cachedWeight += weightOf(result);
  for (const [old, oldEntry] of cache) {
    if (cachedChars <= CACHE_CHARS && cachedWeight <= CACHE_WEIGHT) break;
    cache.delete(old);
    cachedChars -= old.length;
    cachedWeight -= weightOf(oldEntry.block) + weightOf(oldEntry.preview) + weightOf(oldEntry.inline);
  }
}

/** Parses on the page's own thread instead of in workers: the unit tests' page, which runs none. */
let parseHere: Parse | null = null;
export function parseOnThisThread(parse: Parse | null): void {
  parseHere = parse;
}

interface Job {
  id: number;
  text: string;
  mode: MarkdownMode;
  waiting: Set<Done>;
}

interface Parser {
  worker: Worker;
  job: Job | null;
  /** Set once its job has run past SLOW_PARSE_MS. */
  slow: boolean;
  timer: ReturnType<typeof setTimeout> | null;
}

let workersFail = false;
/** Whether any worker has loaded yet: one that fails before that cannot run here at all. */
let everAnswered = false;
let nextId = 1;
const jobs: Record<MarkdownMode, Map<string, Job>> = { block: new Map(), preview: new Map(), inline: new Map() };
/** Jobs not yet handed to a worker, or parsed on the page, in the order they were asked for. */
let unsent: Job[] = [];
let onPage: Job[] = [];
const parsers: Parser[] = [];

function finish(job: Job, result: ParsedMarkdown): void {
  jobs[job.mode].delete(job.text);
  remember(job.text, job.mode, result);
  for (const done of job.waiting) done(result);
}

function release(parser: Parser): void {
  if (parser.timer !== null) clearTimeout(parser.timer);
  parser.timer = null;
  parser.job = null;
  parser.slow = false;
}

function stop(parser: Parser): void {
  release(parser);
  parser.worker.terminate();
  parsers.splice(parsers.indexOf(parser), 1);
}

function parseSafely(parse: Parse, text: string, mode: MarkdownMode): ParsedMarkdown {
  try {
    return parse(text, mode);
  } catch {
    return PLAIN;
  }
}

/** Where no worker can start, the texts that needed one show as plain text. */
function failAll(): void {
  workersFail = true;
  const failed = [...unsent, ...parsers.flatMap((parser) => (parser.job ? [parser.job] : []))];
  for (const parser of [...parsers]) stop(parser);
  unsent = [];
  for (const job of failed) finish(job, PLAIN);
}

export const parsesOnPage = (text: string) => text.length <= PAGE_TEXT_CHARS && markdownCost(text) <= PAGE_COST_BOUND;

let pageMsLeft = PAGE_PARSE_MS;

/**
 * The text parsed on the page, or undefined once this task has spent its share; `urgent` (a text a view
 * waits for to show at all) is parsed whatever the task has spent.
 */
function parseOnPage(text: string, mode: MarkdownMode, urgent = false): ParsedMarkdown | undefined {
  if (pageMsLeft <= 0 && !urgent) return undefined;
  if (pageMsLeft === PAGE_PARSE_MS) setTimeout(() => (pageMsLeft = PAGE_PARSE_MS));
  const started = performance.now();
  const result = parseSafely(parseMarkdown, text, mode);
  pageMsLeft -= Math.max(performance.now() - started, Number.MIN_VALUE);
  remember(text, mode, result);
  return result;
}

function startParser(): Parser | null {
  let worker: Worker;
  try {
    worker = new Worker(new URL("./markdown.worker.ts", import.meta.url), { type: "module" });
  } catch {
    failAll();
    return null;
  }
  const parser: Parser = { worker, job: null, slow: false, timer: null };
  worker.onmessage = (event: MessageEvent<{ id: number; result: ParsedMarkdown } | { ready: true }>) => {
    everAnswered = true;
    const job = parser.job;
    if (!("id" in event.data) || job?.id !== event.data.id) return;
    release(parser);
    finish(job, event.data.result);
    post();
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const job = parser.job;
    stop(parser);
    // The worker gave out on this text; one that gave out before it loaded means none can run here.
    if (job) finish(job, PLAIN);
    if (!everAnswered) return failAll();
    post();
  };
  parsers.push(parser);
  return parser;
}

function idleParser(): Parser | null {
  const idle = parsers.find((parser) => parser.job === null);
  if (idle) return idle;
  return parsers.length < MAX_WORKERS ? startParser() : null;
}

let postScheduled = false;
function postSoon(): void {
  if (postScheduled) return;
  postScheduled = true;
  setTimeout(post);
}

/** Hands out the waiting texts, the latest asked for first: a timeline asks top to bottom, and its bottom is in view. */
function post(): void {
  postScheduled = false;
  while (onPage.length > 0) {
    const job = onPage[onPage.length - 1];
    // A text its view waited for is parsed already.
    const result = cache.get(job.text)?.[job.mode] ?? parseOnPage(job.text, job.mode);
    if (!result) {
      postSoon();
      break;
    }
    onPage.pop();
    finish(job, result);
  }
  if (workersFail) return failAll();
  while (unsent.length > 0) {
    const parser = idleParser();
    if (!parser) return;
    const job = unsent.pop()!;
    parser.job = job;
    parser.timer = setTimeout(() => {
      parser.timer = null;
      parser.slow = true;
    }, SLOW_PARSE_MS);
    parser.worker.postMessage({ id: job.id, text: job.text, mode: job.mode });
  }
}

/** A text nobody waits for any more (its rows left the page) is not parsed for nothing. */
function dropIfUnwanted(job: Job): void {
  if (job.waiting.size > 0 || jobs[job.mode].get(job.text) !== job) return;
  jobs[job.mode].delete(job.text);
  const parser = parsers.find((p) => p.job === job);
  if (!parser) {
    unsent = unsent.filter((waiting) => waiting !== job);
    onPage = onPage.filter((waiting) => waiting !== job);
    return;
  }
  // A short parse is let finish, its result kept for when the row comes back; a long one is ended.
  if (parser.slow) {
    stop(parser);
    postSoon();
  }
}

/**
 * The parsed text when it is known, else undefined (then ask for it). `urgent`: a view shows nothing until
 * the text is parsed, so one it can parse on the page is parsed now, beyond the task's share.
 */
export function parsedMarkdown(text: string, mode: MarkdownMode, urgent = false): ParsedMarkdown | undefined {
  if (text.length > MARKDOWN_CHAR_LIMIT) return PLAIN;
  const known = cache.get(text)?.[mode];
  if (known) return known;
  if (!parseHere) {
    if (parsesOnPage(text)) return parseOnPage(text, mode, urgent);
    return workersFail ? PLAIN : undefined;
  }
  const result = parseSafely(parseHere, text, mode);
  remember(text, mode, result);
  return result;
}

/** Asks for the text to be parsed; `done` is called once with the result, unless cancelled first. */
export function requestMarkdown(text: string, mode: MarkdownMode, done: Done): () => void {
  let job = jobs[mode].get(text);
  if (!job) {
    job = { id: nextId++, text, mode, waiting: new Set() };
    jobs[mode].set(text, job);
    (parsesOnPage(text) ? onPage : unsent).push(job);
    postSoon();
  }
  const held = job;
  held.waiting.add(done);
  return () => {
    held.waiting.delete(done);
    // A task later: a row drawn again in the same update asks for the same text.
    if (held.waiting.size === 0 && jobs[mode].get(text) === held) setTimeout(() => dropIfUnwanted(held));
  };
}

/** How many texts wait for their parse (the benchmark waits for none). */
export const pendingParses = () => jobs.block.size + jobs.preview.size + jobs.inline.size;
