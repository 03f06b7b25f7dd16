import "@testing-library/jest-dom/vitest";
import { timeoutManager } from "@tanstack/react-query";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { failFilesThatLeaveTimers } from "./testTimers";
import { parseOnThisThread } from "./ui/markdownParser";
import { parseMarkdown } from "./ui/markdownTree";

// The first render of a test file can take seconds on a loaded machine; findBy and waitFor wait far
// longer than that before they give up.
configure({ asyncUtilTimeout: 15_000 });
failFilesThatLeaveTimers();
// The tests' page runs no workers: message text is parsed where it is drawn.
parseOnThisThread(parseMarkdown);

// The query cache's own timers (collection after five minutes, polling, the pause before a retry), so
// that they end with the test that started them.
type QueryTimer = ReturnType<typeof setTimeout>;
const queryTimers = new Set<QueryTimer>();
timeoutManager.setTimeoutProvider({
  setTimeout: (callback, delay) => {
    const timer: QueryTimer = setTimeout(() => {
      queryTimers.delete(timer);
      callback();
    }, delay);
    queryTimers.add(timer);
    return timer;
  },
  clearTimeout: (timer) => {
    queryTimers.delete(timer as QueryTimer);
    clearTimeout(timer as QueryTimer);
  },
  setInterval: (callback, delay) => {
    const timer: QueryTimer = setInterval(callback, delay);
    queryTimers.add(timer);
    return timer;
  },
  clearInterval: (timer) => {
    queryTimers.delete(timer as QueryTimer);
    clearInterval(timer as QueryTimer);
  },
});

// What a test rendered is unmounted when it ends, and its queries' timers stop.
afterEach(() => {
  cleanup();
  for (const timer of queryTimers) clearTimeout(timer);
  queryTimers.clear();
});
