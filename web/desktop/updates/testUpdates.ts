// For tests of what holds a restart back: a controller whose update is downloaded and ready.
import { createUpdateController } from "./updateController";

/** Its update 0.2.0 is ready; `installs` counts how often it was installed. */
export async function readyUpdateController() {
  let installs = 0;
  const controller = createUpdateController({
    check: async () => ({
      version: "0.2.0",
      download: async () => {},
      install: async () => {
        installs += 1;
      },
    }),
    relaunch: async () => {},
  });
  await controller.check();
  return { controller, installs: () => installs };
}
