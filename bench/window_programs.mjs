// What the window benchmarks share: starting a program through WebDriver within a time limit, and the wait that
// lets one start of the launcher follow another.
import { performance } from "node:perf_hooks";
import { exec, startLauncher } from "../tests/window/support/launcher.mjs";

// The launcher's application id on the session bus.
const APPLICATION_ID = "game.quorvane.launcher";
const RELEASE_LIMIT_MS = 30000;
const START_LIMIT_MS = 60000;

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The program at `binary`, started for automation; pageLoadStrategy "none" answers navigations at once.
export const programSession = (browserName, binary, pageLoadStrategy = "normal") => ({
  browserName,
  pageLoadStrategy,
  "webkitgtk:browserOptions": { binary, args: ["--automation"] },
});

// The program started as startLauncher starts it, within a time limit: WebDriver waits without end for the session
// of a program that is gone (seen here once, the program no longer running), so a start that takes a minute fails
// the run, whose processes bench/run_contained then ends.
export async function startWithin(capabilities) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      const program = capabilities["webkitgtk:browserOptions"].binary;
      reject(new Error(`WebDriver had no session of ${program} after ${START_LIMIT_MS / 1000} s`));
    }, START_LIMIT_MS);
  });
  try {
    return await Promise.race([startLauncher(capabilities), limit]);
  } finally {
    clearTimeout(timer);
  }
}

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
