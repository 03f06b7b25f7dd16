// Placeholder rows while a list or a timeline loads for the first time.
const ROWS = [0, 1, 2, 3];

export function LoadingSkeleton() {
  return (
    <div className="skeleton">
      {ROWS.map((i) => (
        <div className="skeleton-row" key={i}>
          <span className="skeleton-avatar" />
          <span className="skeleton-lines">
            <span style={{ width: `${30 + (i % 2) * 15}%` }} />
            <span style={{ width: `${70 - 8 * i}%` }} />
          </span>
        </div>
      ))}
    </div>
  );
}
