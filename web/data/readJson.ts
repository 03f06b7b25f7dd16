// A response's JSON, read a piece at a time. A page of fifty long messages is megabytes: the browser's own
// `text()` decodes it in one or two tasks and `JSON.parse` reads it in one more, each holding the window
// for as long as it takes. Here the bytes are decoded and parsed as they come, one list item at a time,
// with the page's other work (typing, drawing) let in between once a task has taken its share.

/** Bodies of at most this many bytes take no time worth sharing. */
const WHOLE_BYTES = 256 * 1024;
/** The time a task spends reading before it lets the page's other work in. */
const SHARE_MS = 8;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
/** The depth of a list that is a member of the top object. */
const LIST_DEPTH = 2;
const OPEN_OBJECT = 0x7b;
const OPEN_ARRAY = 0x5b;
const CLOSE_OBJECT = 0x7d;
const CLOSE_ARRAY = 0x5d;
/** How far a quote is looked for byte by byte before a search. */
const NEAR_BYTES = 64;

/**
 * The next quote from `from`, or -1. Looked for byte by byte first: a search is a call that costs more than
 * the few bytes to most quotes inside an item (keys, short values, escaped quotes).
 */
function nextQuote(chunk: Uint8Array, from: number): number {
  const near = Math.min(chunk.length, from + NEAR_BYTES);
  for (let at = from; at < near; at++) if (chunk[at] === QUOTE) return at;
  return near < chunk.length ? chunk.indexOf(QUOTE, near) : -1;
}

/** Lets the tasks queued behind this one run. */
function nextTask(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (typeof scheduler?.yield === "function") return scheduler.yield();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Bytes gathered from the chunks they came in. */
class Bytes {
  private parts: Uint8Array[] = [];
  size = 0;
  add(part: Uint8Array) {
    if (part.length === 0) return;
    this.parts.push(part);
    this.size += part.length;
  }
  /** All of them in one array; they are let go. */
  join(): Uint8Array {
    const parts = this.parts;
    this.parts = [];
    this.size = 0;
    if (parts.length === 1) return parts[0];
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    return all;
  }
}

/**
 * Splits a JSON text, as its bytes come, into its outline and the items of the lists that are members of
 * its top object (`{"messages": [...], ...}`): each item is parsed alone, the outline once at the end
 * with those lists empty, and the items put back in. What it gives equals `JSON.parse` of the whole text,
 * and it fails where that fails: every byte is in the outline or in one item, but for the commas between
 * items.
 */
class PieceParser {
  // Items and keys come from the middle of the text: a mark of byte order there is a character of it.
  private readonly decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  private readonly outline = new Bytes();
  private item = new Bytes();
  private items: unknown[] = [];
  private readonly lists = new Map<string, unknown[]>();
  // Where the reading stands: inside a string (and after how many backslashes), and how deep.
  private inString = false;
  private backslashes = 0;
  private depth = 0;
  /** The top object's member key being read, the last one read, and whether a key comes next. */
  private key: Bytes | null = null;
  private lastKey = "";
  private keyNext = false;
  private topIsObject = false;
  /** Inside a list that is a member of the top object, at its own level, or deeper in one of its items. */
  private inList = false;

  /** Reads one chunk, pausing after each list item so that the caller can let other work in. */
  *read(chunk: Uint8Array): Generator<void> {
    let from = 0; // the start of what this chunk adds to the outline or to the item
    let i = 0;
    while (i < chunk.length) {
      if (this.inString) {
        i = this.readString(chunk, i);
        continue;
      }
      const byte = chunk[i];
      if (byte === QUOTE) {
        this.inString = true;
        this.backslashes = 0;
        if (this.keyNext && this.depth === 1) this.key = new Bytes();
        i++;
        continue;
      }
      if (byte === OPEN_OBJECT || byte === OPEN_ARRAY) {
        this.depth++;
        if (this.depth === 1) this.topIsObject = this.keyNext = byte !== OPEN_ARRAY;
        if (this.depth === LIST_DEPTH && this.topIsObject && byte === OPEN_ARRAY && this.lastKey !== "__proto__") {
          this.outline.add(chunk.slice(from, i + 1));
          from = i + 1;
          this.inList = true;
          this.items = [];
        }
      } else if (byte === CLOSE_OBJECT || byte === CLOSE_ARRAY) {
        if (this.inList && this.depth === LIST_DEPTH) {
          this.item.add(chunk.subarray(from, i));
          from = i;
          this.endItem(true);
          this.lists.set(this.lastKey, this.items);
          this.inList = false;
          yield;
        }
        this.depth--;
      } else if (byte === COMMA && this.inList && this.depth === LIST_DEPTH) {
        this.item.add(chunk.subarray(from, i));
        from = i + 1;
        this.endItem(false);
        yield;
      } else if (byte === COMMA && this.topIsObject && this.depth === 1) {
        this.keyNext = true;
      }
      i++;
    }
    // The outline keeps copies of its few bytes, not the chunks they came in.
    if (this.inList) this.item.add(chunk.subarray(from));
    else this.outline.add(chunk.slice(from));
  }

  /** Reads on from `i` inside a string; answers where it stands after the string or the chunk. */
  private readString(chunk: Uint8Array, i: number): number {
    // A quote ends the string unless an odd run of backslashes comes before it; a run at the start of the
    // chunk goes on from the end of the chunk before.
    let carry = this.backslashes;
    let from = i;
    for (;;) {
      const quote = nextQuote(chunk, from);
      const end = quote < 0 ? chunk.length : quote;
      let run = 0;
      while (end - run > from && chunk[end - 1 - run] === BACKSLASH) run++;
      if (end - run === from) run += carry;
      if (quote < 0) {
        this.backslashes = run;
        this.key?.add(chunk.subarray(i));
        return chunk.length;
      }
      if (run % 2 === 0) {
        this.key?.add(chunk.subarray(i, quote));
        this.endString();
        return quote + 1;
      }
      carry = 0;
      from = quote + 1;
    }
  }

  private endString() {
    this.inString = false;
    if (!this.key) return;
    // A key given again takes the place of its earlier value, as in `JSON.parse`.
    this.lastKey = String(JSON.parse(`"${this.decoder.decode(this.key.join())}"`));
    this.lists.delete(this.lastKey);
    this.key = null;
    this.keyNext = false;
  }

  private endItem(last: boolean) {
    const text = this.decoder.decode(this.item.join());
    // "[]" and "[ ]" hold no item; an empty one anywhere else is a fault of the text.
    if (last && this.items.length === 0 && /^[ \t\n\r]*$/.test(text)) return;
    this.items.push(JSON.parse(text));
  }

  finish(): unknown {
    if (this.inString || this.depth !== 0) throw new SyntaxError("The JSON text ends early.");
    const top: unknown = JSON.parse(new TextDecoder().decode(this.outline.join()));
    for (const [key, items] of this.lists) (top as Record<string, unknown>)[key] = items;
    return top;
  }
}

/**
 * The JSON value of a response's body, `null` for an empty one or one that is not JSON. A body of at most
 * `wholeBytes` is parsed whole, in one go, as the browser would; a larger one piece by piece.
 */
export async function readJson(res: Response, wholeBytes = WHOLE_BYTES): Promise<unknown> {
  const reader = res.body?.getReader();
  if (!reader) return parseWhole(await res.text());
  const head = new Bytes();
  let parser: PieceParser | null = null;
  let failed = false;
  let since = performance.now();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (failed) continue; // read to its end all the same, as `text()` would
    let chunk: Uint8Array = value;
    if (!parser) {
      head.add(chunk);
      if (head.size <= wholeBytes) continue;
      parser = new PieceParser();
      chunk = head.join();
    }
    try {
      for (const steps = parser.read(chunk); !steps.next().done;) {
        if (performance.now() - since < SHARE_MS) continue;
        await nextTask();
        since = performance.now();
      }
    } catch {
      failed = true;
    }
  }
  if (!parser) return parseWhole(new TextDecoder().decode(head.join()));
  if (failed) return null;
  try {
    return parser.finish();
  } catch {
    return null;
  }
}

function parseWhole(text: string): unknown {
  if (text === "") return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}
