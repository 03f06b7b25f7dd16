import { readMemoryList, type PayloadObject } from "./payload";

function privateHint(n: number): string {
  const what = n === 1 ? "1 private memory" : `${n} private memories`;
  return `You also have ${what}. Ask me in your DM to see them.`;
}

export function MemoryListCard({ payload }: { payload: PayloadObject }) {
  const { memories, hasMore, privateCount } = readMemoryList(payload);
  return (
    <div className="card memory-list">
      <div className="card-kicker">What I remember</div>
      {memories.length > 0 && (
        <ul>
          {memories.map((m, position) => (
            <li key={position}>
              <span className="scope-tag">{m.scope}</span> {m.content}
            </li>
          ))}
        </ul>
      )}
      {hasMore && <p className="card-hint">There is more. Ask me for the rest.</p>}
      {privateCount > 0 && <p className="card-hint">{privateHint(privateCount)}</p>}
    </div>
  );
}
