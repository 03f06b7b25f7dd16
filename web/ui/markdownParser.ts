// Where message Markdown is parsed: in the client's own worker, so that no text, however it is written,
// holds up the page's script thread; a parse that runs past its time budget gives plain text, and a fresh
// worker takes the rest. Results are kept per text, so a row drawn again is not parsed again. Where no
// worker can run (the unit tests' page, or one that fails to start) short texts are parsed here instead.
import { parseMarkdown, type MarkdownMode, type ParsedMarkdown } from "./markdownTree";

/** Longer text is shown as plain text, not parsed at all. */
export const MARKDOWN_CHAR_LIMIT = 200_000;
/** A parse still running after this long gives plain text. */
export const PARSE_BUDGET_MS = 5_000;
/** Without a worker, at most this much text is parsed on the script thread. */
export const FALLBACK_CHAR_LIMIT = 20_000;
/**
 * The parsed texts kept, counted in characters and in the drawing weight of their trees: a tree takes far
 * more memory than its text, and a page that holds hundreds of megabytes of them spends long pauses
 * collecting its garbage.
 */
const CACHE_CHARS = 4_000_000;
const CACHE_WEIGHT = 100_000;

const PLAIN: ParsedMarkdown = { kind: "plain" };

type Done = (result: ParsedMarkdown) => void;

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
    cachedWeight -= weightOf(oldEntry.block) + weightOf(oldEntry.inline);
  }
}

function parseHere(text: string, mode: MarkdownMode): ParsedMarkdown {
  if (text.length > FALLBACK_CHAR_LIMIT) return PLAIN;
  try {
    return parseMarkdown(text, mode);
  } catch {
    return PLAIN;
  }
}

interface Job {
  id: number;
  text: string;
  mode: MarkdownMode;
  waiting: Set<Done>;
}

let worker: Worker | null = null;
/** Whether a worker can run here at all; false once one failed to start. */
let workerUsable = typeof Worker !== "undefined";
let nextId = 1;
const jobs: Record<MarkdownMode, Map<string, Job>> = { block: new Map(), inline: new Map() };
/** Jobs not yet handed to the worker, in the order they were asked for, and the one it is on. */
let unsent: Job[] = [];
let running: Job | null = null;
let watchdog: ReturnType<typeof setTimeout> | null = null;

function finish(job: Job, result: ParsedMarkdown): void {
  jobs[job.mode].delete(job.text);
  remember(job.text, job.mode, result);
  for (const done of job.waiting) done(result);
}

function armWatchdog(): void {
  if (watchdog !== null) clearTimeout(watchdog);
  watchdog = running ? setTimeout(overBudget, PARSE_BUDGET_MS) : null;
}

/** Ends the worker and the job it is on; a fresh one takes the next. */
function stopWorker(): void {
  worker?.terminate();
  worker = null;
  running = null;
  armWatchdog();
}

/** The worker is still on its job: that text stays plain. */
function overBudget(): void {
  const stuck = running;
  stopWorker();
  if (stuck) finish(stuck, PLAIN);
  post();
}

/** Without a worker, each waiting text is parsed here, one a task. */
function parseRestHere(): void {
  const pending = [...(running ? [running] : []), ...unsent.reverse()];
  running = null;
  unsent = [];
  armWatchdog();
  const step = () => {
    const job = pending.shift();
    if (!job) return;
    finish(job, parseHere(job.text, job.mode));
    setTimeout(step);
  };
  setTimeout(step);
}

function startWorker(): Worker | null {
  try {
    const started = new Worker(new URL("./markdown.worker.ts", import.meta.url), { type: "module" });
    started.onmessage = (event: MessageEvent<{ id: number; result: ParsedMarkdown }>) => {
      const job = running;
      if (started !== worker || job?.id !== event.data.id) return;
      running = null;
      armWatchdog();
      finish(job, event.data.result);
      post();
    };
    started.onerror = (event) => {
      event.preventDefault();
      if (started !== worker) return;
      worker = null;
      workerUsable = false;
      started.terminate();
      parseRestHere();
    };
    return started;
  } catch {
    workerUsable = false;
    return null;
  }
}

let postScheduled = false;
function postSoon(): void {
  if (postScheduled) return;
  postScheduled = true;
  setTimeout(post);
}

/**
 * Hands the worker its next text once it is free, the latest asked for first: a timeline asks top to
 * bottom, and its bottom is what is in view; what the reader comes to as they scroll is asked for last.
 */
function post(): void {
  postScheduled = false;
  if (running || unsent.length === 0) return;
  worker ??= startWorker();
  if (!worker) {
    parseRestHere();
    return;
  }
  running = unsent.pop()!;
  worker.postMessage({ id: running.id, text: running.text, mode: running.mode });
  armWatchdog();
}

/** A text nobody waits for any more (its rows left the page) is not parsed for nothing. */
function dropIfUnwanted(job: Job): void {
  if (job.waiting.size > 0 || jobs[job.mode].get(job.text) !== job) return;
  jobs[job.mode].delete(job.text);
  if (job === running) {
    stopWorker();
    postSoon();
  } else {
    unsent = unsent.filter((waiting) => waiting !== job);
  }
}

/**
 * A short text of few marks is parsed here while the task has spent less than INLINE_PARSE_MS on such
 * parses: a message just sent, or the rows in view, then show at once with their final height. What a
 * parse costs grows with the marks it has to pair, not only with the length (a kilobyte of nested markers
 * costs more than a page of prose), so a text of many marks waits for the worker like a long one.
 */
export const INLINE_PARSE_CHARS = 2_000;
export const INLINE_PARSE_MARKS = 160;
export const INLINE_PARSE_MS = 8;
let inlineSpent = 0;
let inlineResetScheduled = false;

/** A queued draw measures its own time: each starts with a share of its own. */
export function newInlineShare(): void {
  inlineSpent = 0;
}

const isPunctuation = (code: number) =>
  (code >= 33 && code <= 47) ||
  (code >= 58 && code <= 64) ||
  (code >= 91 && code <= 96) ||
  (code >= 123 && code <= 126);

/** Whether the text holds at most `limit` ASCII punctuation characters, the marks Markdown pairs. */
function fewMarks(text: string, limit: number): boolean {
  let marks = 0;
  for (let i = 0; i < text.length; i++) {
    if (isPunctuation(text.charCodeAt(i)) && ++marks > limit) return false;
  }
  return true;
}

function parseInline(text: string, mode: MarkdownMode): ParsedMarkdown | undefined {
  if (text.length > INLINE_PARSE_CHARS || inlineSpent >= INLINE_PARSE_MS) return undefined;
  if (!fewMarks(text, INLINE_PARSE_MARKS)) return undefined;
  if (!inlineResetScheduled) {
    inlineResetScheduled = true;
    setTimeout(() => {
      inlineResetScheduled = false;
      inlineSpent = 0;
    });
  }
  const started = performance.now();
  const result = parseHere(text, mode);
  inlineSpent += performance.now() - started;
  return result;
}

/** The parsed text when it is known or can be had at once, else undefined (then ask for it). */
export function parsedMarkdown(text: string, mode: MarkdownMode): ParsedMarkdown | undefined {
  if (text.length > MARKDOWN_CHAR_LIMIT) return PLAIN;
  const known = cache.get(text)?.[mode];
  if (known) return known;
  const result = workerUsable ? parseInline(text, mode) : parseHere(text, mode);
  if (result) remember(text, mode, result);
  return result;
}

/** Asks for the text to be parsed; `done` is called once with the result, unless cancelled first. */
export function requestMarkdown(text: string, mode: MarkdownMode, done: Done): () => void {
  let job = jobs[mode].get(text);
  if (!job) {
    job = { id: nextId++, text, mode, waiting: new Set() };
    jobs[mode].set(text, job);
    unsent.push(job);
    postSoon();
  }
  const held = job;
  held.waiting.add(done);
  return () => {
    held.waiting.delete(done);
    // A task later: a row drawn again in the same update asks for the same text.
    if (held.waiting.size === 0) setTimeout(() => dropIfUnwanted(held));
  };
}

/** Whether texts are parsed on the script thread as they are asked for (no worker runs here). */
export const parsesAtOnce = () => !workerUsable;

/** How many texts wait for their parse (the benchmark waits for none). */
export const pendingParses = () => jobs.block.size + jobs.inline.size;
