// What a person's avatar shows: initials and a hue that stays the same for the same id.

export const HUE_PALETTE = [18, 32, 150, 200, 265, 340, 8, 90] as const;

export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "";
  const first = (w: string) => Array.from(w)[0];
  const letters = words.length > 1 ? first(words[0]) + first(words[words.length - 1]) : first(words[0]);
  return letters.toUpperCase();
}

export function nameHue(id: string | number): number {
  let h = 0;
  // One step per character; a character outside the basic plane counts by its first UTF-16 unit.
  for (const ch of String(id)) h = (Math.imul(h, 31) + ch.charCodeAt(0)) | 0;
  return HUE_PALETTE[Math.abs(h) % 8];
}
