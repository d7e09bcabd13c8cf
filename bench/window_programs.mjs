// What the window benchmarks share: the capabilities that start a program through WebDriver, and the wait that lets
// one start of the launcher follow another.
import { performance } from "node:perf_hooks";
import { exec } from "../tests/window/support/launcher.mjs";

// The launcher's application id on the session bus.
const APPLICATION_ID = "game.quorvane.launcher";
const RELEASE_LIMIT_MS = 30000;

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The program at `binary`, started for automation; pageLoadStrategy "none" answers navigations at once.
export const programSession = (browserName, binary, pageLoadStrategy = "normal") => ({
  browserName,
  pageLoadStrategy,
  "webkitgtk:browserOptions": { binary, args: ["--automation"] },
});

// The launcher is one instance per session bus: started while the previous one, its window closed, still holds
// the name, it hands its start over to that one and ends, and WebDriver then waits for it forever.
export async function launcherReleased() {
  const deadline = performance.now() + RELEASE_LIMIT_MS;
  for (;;) {
    const { stdout } = await exec("dbus-send", [
      "--session",
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner",
      `string:${APPLICATION_ID}`,
    ]);
    if (stdout.includes("boolean false")) return;
    if (performance.now() > deadline) throw new Error("the previous launcher never ended");
    await pause(20);
  }
}
