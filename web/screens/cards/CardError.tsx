export function CardError({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <p className="card-error" role="alert">
      {error}
    </p>
  );
}
