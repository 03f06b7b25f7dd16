import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// The first render of a test file can take over a second on a loaded machine; findBy and waitFor wait
// longer than that before they give up.
configure({ asyncUtilTimeout: 3000 });
