// The build-time values the client is compiled with. CMake passes them to the web build it runs, so the
// host's policy and the client agree; a web build of its own (npm run build, the unit tests) takes CMake's
// release defaults from the top CMakeLists.txt. One source for each value, and a plain build never aims at
// the local stand-in unasked.
export interface BuildValues {
  SERVICE_URL: string;
  STAGING_SERVICE_URL: string;
  APP_VERSION: string;
}

type Env = Record<string, string | undefined>;

export function resolveBuildValues(env: Env, readCmakeLists: () => string): BuildValues {
  let text: string | undefined;
  const fromCmake = (name: string, pattern: RegExp): string => {
    text ??= readCmakeLists();
    const value = pattern.exec(text)?.[1];
    if (!value) throw new Error(`${name} is not given and CMakeLists.txt holds no default for it`);
    return value;
  };
  const cached = (name: string) =>
    env[name] || fromCmake(name, new RegExp(`^set\\(${name}\\s+"([^"]+)"\\s+CACHE\\b`, "m"));
  return {
    SERVICE_URL: cached("VANTLE_SERVICE_URL"),
    STAGING_SERVICE_URL: cached("VANTLE_STAGING_SERVICE_URL"),
    APP_VERSION:
      env.VANTLE_VERSION || fromCmake("VANTLE_VERSION", /^project\(\s*vantle\s+VERSION\s+(\d+(?:\.\d+)*)\b/m),
  };
}
