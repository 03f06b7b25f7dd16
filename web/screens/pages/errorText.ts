// The sentence a workspace page shows for a failed request.
import { ApiError } from "../../data/api";

/** The service's sentence, or the page's own for any other failure. */
export function apiErrorText(failure: unknown, fallback: string): string {
  return failure instanceof ApiError ? failure.message : fallback;
}

/** The failure's own text: the service's sentence, or what the opener or the platform said. */
export function failureText(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message !== "") return failure.message;
  if (typeof failure === "string" && failure !== "") return failure;
  return fallback;
}
