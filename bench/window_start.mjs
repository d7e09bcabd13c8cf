// Time from starting the program to an interactive page (the page booted through the bridge), median of five
// starts, beside WebKit's own MiniBrowser started the same way to an empty page in the same run.
import { performance } from "node:perf_hooks";
import { startLauncher, waitForBoot } from "../tests/window/support/launcher.mjs";

const RUNS = 5;
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function launcherStart() {
  const launcher = await startLauncher();
  await waitForBoot(launcher.driver);
  const elapsed = performance.now() - launcher.started;
  await launcher.close();
  return elapsed;
}

async function miniBrowserStart() {
  const launcher = await startLauncher({
    browserName: "MiniBrowser",
    "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
  });
  await launcher.driver.getCurrentUrl();
  const elapsed = performance.now() - launcher.started;
  await launcher.close();
  return elapsed;
}

const launcher = [];
const reference = [];
for (let run = 0; run < RUNS; run += 1) {
  launcher.push(await launcherStart());
  reference.push(await miniBrowserStart());
}
const ms = (value) => `${value.toFixed(0)} ms`;
console.log(`start to interactive page: median ${ms(median(launcher))} of ${launcher.map(ms).join(", ")}`);
console.log(`MiniBrowser start to empty page: median ${ms(median(reference))} of ${reference.map(ms).join(", ")}`);
console.log(`ratio: ${(median(launcher) / median(reference)).toFixed(2)}`);
