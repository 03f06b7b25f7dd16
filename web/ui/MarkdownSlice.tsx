// Drawing a piece of a parsed, finished tree as elements, with the client's element overrides and the
// options the Markdown renderer draws with. The tree comes from the worker with raw HTML skipped and its
// link targets filtered already (markdownTree.ts).
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import { memo } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { DrawNode } from "./markdownPlan";

export const MarkdownSlice = memo(function MarkdownSlice({
  blocks,
  components,
}: {
  blocks: DrawNode[];
  components: Partial<Components>;
}) {
  const root = { type: "root", children: blocks } as Parameters<typeof toJsxRuntime>[0];
  return toJsxRuntime(root, {
    Fragment,
    jsx,
    jsxs,
    components,
    ignoreInvalidStyle: true,
    passKeys: true,
    passNode: true,
  });
});
