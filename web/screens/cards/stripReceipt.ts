/** The body without the receipt at its end, so the receipt is shown once, under the files. */
export function stripReceipt(body: string, receipt: string): string {
  if (receipt === "") return body;
  const trimmed = body.trimEnd();
  return trimmed.endsWith(receipt) ? trimmed.slice(0, trimmed.length - receipt.length).trimEnd() : body;
}
