// The client's worker runs without a document: the entity decoder it parses with must be the one
// that carries its own table, not the page's one that asks the document to decode.
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
// Node resolves the package to its default entry, the one with the table.
const decoderWithTable = require.resolve("decode-named-character-reference");

export const workerPlugins = () => [
  {
    name: "worker-entity-decoder",
    enforce: "pre",
    resolveId: (id) => (id === "decode-named-character-reference" ? decoderWithTable : null),
  },
];
