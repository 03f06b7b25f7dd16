// What every screen shares: the server, the REST and realtime clients, the query cache and the session.
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { prefs, tokenStore } from "../desktop/bridge";
import { ApiClient, SERVICE_URL } from "./api";
import { CableClient } from "./cable";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import { forgetReadMarks } from "./readMarks";
import { startSignInHistory } from "./router";
import { finishSignOutWork } from "./signOutWork";
import { clearToasts } from "./toasts";
import type { AuthResult, User, Workspace } from "./types";

export interface Session {
  token: string;
  user: User;
  workspace: Workspace;
}

export interface AppContextValue {
  api: ApiClient;
  realtime: CableClient | null;
  session: Session | null;
  restoring: boolean;
  meetingsOnly: boolean;
  serverUrl: string;
  queryClient: QueryClient;
  setServerUrl: (url: string) => void;
  /** Takes a sign-in answer, only while `from`, the client that asked for it, is still the one in use. */
  signedIn: (result: AuthResult, from: ApiClient) => Promise<void>;
  signOut: () => Promise<void>;
  /**
   * Changes at every sign-in and sign-out. An answer writes into the cache only when it is unchanged
   * since its request, so nothing of one session reaches the next.
   */
  sessionGeneration: () => number;
}

export type TokenGetter = () => string | null;

/** Replaces the service for tests and demos. */
export interface Backend {
  api: ApiClient;
  realtime: (serverUrl: string, token: TokenGetter) => CableClient;
}

export interface AppProviderProps {
  children?: ReactNode;
  api?: ApiClient;
  realtime?: CableClient | null;
  initialSession?: Session | null;
  queryClient?: QueryClient;
  backend?: Backend;
}

export function isMeetingsOnlyWorkspace(workspace: Workspace): boolean {
  return workspace.surface === "slack" || workspace.surface === "teams";
}

const AppContext = createContext<AppContextValue | null>(null);

/**
 * What the page keeps for one session ends with it: its cached data, its toasts and their timers, its
 * read marks on their way. What belongs to the window (the update state, the host's meeting uploads, the
 * drafts kept for their own user) stays.
 */
function endSessionState(queryClient: QueryClient): void {
  queryClient.clear();
  forgetReadMarks(queryClient);
  clearToasts();
}

export function AppProvider(props: AppProviderProps) {
  const { children, backend, realtime: injectedRealtime } = props;
  const [serverUrl, setServerUrlState] = useState(() => prefs.serverUrl() ?? SERVICE_URL);
  const [queryClient] = useState(() => props.queryClient ?? createQueryClient());
  const [session, setSession] = useState<Session | null>(props.initialSession ?? null);
  const [restoring, setRestoring] = useState(() => !props.initialSession && !props.api);
  const [meetingsOnlyFlag, setMeetingsOnlyFlag] = useState(false);
  // Read at call time by both clients, so a sign-in or sign-out applies to the next request at once.
  const tokenRef = useRef<string | null>(props.initialSession?.token ?? null);
  const getToken = useCallback<TokenGetter>(() => tokenRef.current, []);
  const generationRef = useRef(0);
  const sessionGeneration = useCallback(() => generationRef.current, []);

  const localSignOut = useCallback(async () => {
    generationRef.current += 1;
    tokenRef.current = null;
    setSession(null);
    setMeetingsOnlyFlag(false);
    endSessionState(queryClient);
    try {
      await tokenStore.clear();
    } catch {
      // The stored token is checked again at the next start.
    }
  }, [queryClient]);

  const api = useMemo(
    () =>
      props.api ??
      backend?.api ??
      new ApiClient(
        serverUrl,
        getToken,
        () => void localSignOut(),
        () => setMeetingsOnlyFlag(true),
      ),
    [props.api, backend, serverUrl, getToken, localSignOut],
  );
  // The client in use, for telling whose answer a sign-in is.
  const apiRef = useRef(api);
  useLayoutEffect(() => {
    apiRef.current = api;
  }, [api]);

  useEffect(() => {
    if (!restoring) return;
    let cancelled = false;
    void (async () => {
      let token: string | null = null;
      try {
        token = await tokenStore.get();
        if (token) {
          tokenRef.current = token;
          const me = await api.me();
          if (!cancelled) {
            tokenRef.current = token;
            // The shell reads the same answer instead of asking again.
            queryClient.setQueryData(queryKeys.me, me);
            setSession({ token, user: me.user, workspace: me.workspace });
          }
        }
      } catch {
        // An abandoned run leaves the token to the run that replaced it.
        if (!cancelled && token !== null && tokenRef.current === token) tokenRef.current = null;
      }
      if (!cancelled) setRestoring(false);
    })();
    return () => {
      cancelled = true;
    };
  }, [api, restoring, queryClient]);

  const meetingsOnly = session !== null && (isMeetingsOnlyWorkspace(session.workspace) || meetingsOnlyFlag);

  const [ownRealtime, setOwnRealtime] = useState<CableClient | null>(null);
  useEffect(() => {
    if (injectedRealtime !== undefined || !session || meetingsOnly) return;
    const client = backend
      ? backend.realtime(serverUrl, getToken)
      : new CableClient(CableClient.urlFor(serverUrl), getToken);
    setOwnRealtime(client);
    return () => {
      client.close();
      setOwnRealtime(null);
    };
  }, [session, serverUrl, backend, injectedRealtime, meetingsOnly, getToken]);
  const realtime = injectedRealtime !== undefined ? injectedRealtime : ownRealtime;

  const setServerUrl = useCallback((url: string) => {
    prefs.setServerUrl(url);
    setServerUrlState(url);
  }, []);

  const signedIn = useCallback(
    async (result: AuthResult, from: ApiClient) => {
      // A token of the server chosen before is no credential for the one chosen now.
      if (from !== apiRef.current) throw new Error("The sign-in answer came from a server no longer chosen.");
      generationRef.current += 1;
      const generation = generationRef.current;
      tokenRef.current = result.token;
      setMeetingsOnlyFlag(false);
      endSessionState(queryClient);
      try {
        await tokenStore.set(result.token);
      } catch {
        // The session then lives in memory only.
      }
      // Signed out or in again meanwhile: that later change stands.
      if (generationRef.current !== generation) return;
      startSignInHistory();
      setSession({ token: result.token, user: result.user, workspace: result.workspace });
    },
    [queryClient],
  );

  const signOut = useCallback(async () => {
    // What the screens still owe this session goes out with its token, before the service forgets it.
    await finishSignOutWork();
    try {
      await api.signOut();
    } catch {
      // Signing out locally does not depend on the service.
    }
    await localSignOut();
  }, [api, localSignOut]);

  const value = useMemo<AppContextValue>(
    () => ({
      api,
      realtime,
      session,
      restoring,
      meetingsOnly,
      serverUrl,
      queryClient,
      setServerUrl,
      signedIn,
      signOut,
      sessionGeneration,
    }),
    [
      api,
      realtime,
      session,
      restoring,
      meetingsOnly,
      serverUrl,
      queryClient,
      setServerUrl,
      signedIn,
      signOut,
      sessionGeneration,
    ],
  );

  return (
    <AppContext.Provider value={value}>
      <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
    </AppContext.Provider>
  );
}

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp outside AppProvider");
  return value;
}

export function useApi(): ApiClient {
  return useApp().api;
}

export function useSession(): Session {
  const { session } = useApp();
  if (!session) throw new Error("useSession while signed out");
  return session;
}

/**
 * Tells whether the session the calling screen was shown in is still the signed-in one. An answer or
 * an event that comes after a sign-out, or after another sign-in, asks it before writing into the cache.
 */
export function useStillShownSession(): () => boolean {
  const { session, sessionGeneration } = useApp();
  const shownIn = useMemo(() => (session ? sessionGeneration() : -1), [session, sessionGeneration]);
  return useCallback(() => sessionGeneration() === shownIn, [sessionGeneration, shownIn]);
}
