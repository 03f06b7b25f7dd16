import { describe, expect, it } from "vitest";
import cmakeLists from "../CMakeLists.txt?raw";
import { resolveBuildValues } from "./buildValues";

const project = /^project\(vantle VERSION (\S+)/m.exec(cmakeLists)?.[1];

describe("build values", () => {
  it("take CMake's release defaults when none are given", () => {
    expect(resolveBuildValues({}, () => cmakeLists)).toEqual({
      SERVICE_URL: "https://app.vek.example",
      STAGING_SERVICE_URL: "https://staging.vek.example",
      APP_VERSION: project,
    });
  });

  it("take the values CMake passes, without reading CMakeLists.txt", () => {
    const env = {
      VANTLE_SERVICE_URL: "http://127.0.0.1:9",
      VANTLE_STAGING_SERVICE_URL: "http://127.0.0.1:10",
      VANTLE_VERSION: "2.0.1",
    };
    const unread = () => {
      throw new Error("read");
    };
    expect(resolveBuildValues(env, unread)).toEqual({
      SERVICE_URL: "http://127.0.0.1:9",
      STAGING_SERVICE_URL: "http://127.0.0.1:10",
      APP_VERSION: "2.0.1",
    });
  });

  it.each(["VANTLE_SERVICE_URL", "VANTLE_VERSION"])("refuse when %s has neither a value nor a default", (name) => {
    const withoutIt = cmakeLists
      .split("\n")
      .filter((line) => !line.includes(name === "VANTLE_VERSION" ? "project(" : `set(${name} `))
      .join("\n");
    expect(() => resolveBuildValues({}, () => withoutIt)).toThrow(name);
  });
});
