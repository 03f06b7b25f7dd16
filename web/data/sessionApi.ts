// The client for a screen's own requests: each goes with the session the screen was shown in, or is not
// sent at all once that session is over, so nothing of one user goes out with another user's token.
import { useMemo } from "react";
import { ApiClient, ApiError } from "./api";
import { useApp, useStillShownSession } from "./app";

const ENDED_TEXT = "That did not go through. Try again.";

class SessionApiClient extends ApiClient {
  private readonly current: () => boolean;

  constructor(base: ApiClient, token: string, current: () => boolean) {
    super(
      base.baseUrl,
      () => token,
      // A refusal counts only while the session is still the signed-in one.
      () => {
        if (current()) base.onUnauthorized();
      },
      () => {
        if (current()) base.onMeetingsOnly();
      },
    );
    this.current = current;
  }

  override request<T = unknown>(...args: Parameters<ApiClient["request"]>): Promise<T> {
    if (!this.current()) return Promise.reject(new ApiError(0, "signed_out", ENDED_TEXT));
    return super.request<T>(...args);
  }
}

/** The recorder stays with the app's own client (`recorderFor(useApi())`). */
export function useSessionApi(): ApiClient {
  const { api, session } = useApp();
  const stillShown = useStillShownSession();
  return useMemo(
    () => new SessionApiClient(api, session?.token ?? "", session ? stillShown : () => false),
    [api, session, stillShown],
  );
}
