// Server URLs come from the build or the user's choice, with or without a closing slash; paths are
// joined after one is taken off.
export function withoutTrailingSlash(url: string): string {
  return url.endsWith("/") ? url.slice(0, -1) : url;
}
