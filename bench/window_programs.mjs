// What the window benchmarks share: starting a program through WebDriver within a time limit.
import { startLauncher } from "../tests/window/support/launcher.mjs";

export { pause } from "../tests/window/support/launcher.mjs";

const START_LIMIT_MS = 60000;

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
