// Time from starting the program to its page booted and painted, beside WebKit's own MiniBrowser started the same
// way to the same page files (from ui/, where the program takes them when it is built), alternating, median of
// each side. Outside the program the page has no bridge and boots as its fixed preview; each side waits for the
// service label to read what its own boot ends with, then for the frame that shows it, timed inside the page.
import path from "node:path";
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";
import { BINARY } from "../tests/window/support/launcher.mjs";
import { median, pause, programSession, startWithin } from "./window_programs.mjs";

const RUNS = Number(process.env.WINDOW_START_RUNS ?? 9);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const PAGE = pathToFileURL(path.join(import.meta.dirname, "..", "ui", "index.html")).href;
// The label's last text of each boot: the bridge's answer with no folder chosen, and the preview's.
const LAUNCHER_BOOTED = "Dossier d’installation à choisir";
const PREVIEW_BOOTED = "Mises à jour en ligne";
const POLL_MS = 5;
const BOOT_LIMIT_MS = 30000;

// Resolves with the page's clock (epoch milliseconds) at the frame after the label reads `booted`, or with null
// while the page's document is not there yet. A frame is only begun once the previous one was shown, so the
// second frame callback after the label changed marks the first frame that shows it.
const WAIT_FOR_BOOT = `
  const [booted, done] = arguments;
  const label = document.getElementById("service-label");
  if (!label) return done(null);
  const painted = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.timeOrigin + performance.now())));
  if (label.textContent === booted) return painted();
  const observer = new MutationObserver(() => {
    if (label.textContent !== booted) return;
    observer.disconnect();
    painted();
  });
  observer.observe(label, { childList: true, characterData: true, subtree: true });`;

async function bootedAndPainted(driver, booted) {
  const deadline = performance.now() + BOOT_LIMIT_MS;
  for (;;) {
    // A document replaced while the script waits in it leaves the wait to the one that follows.
    const shown = await driver.executeAsyncScript(WAIT_FOR_BOOT, booted).catch((failure) => {
      if (failure.name === "NoSuchFrameError") return null;
      throw failure;
    });
    if (shown !== null) return shown;
    if (performance.now() > deadline) throw new Error(`the page never read "${booted}"`);
    await pause(POLL_MS);
  }
}

// Milliseconds from the session request, which starts the browser, to the page's booted frame.
async function timedStart(capabilities, navigate, booted) {
  const launcher = await startWithin(capabilities);
  try {
    await launcher.driver.manage().setTimeouts({ script: BOOT_LIMIT_MS });
    await navigate(launcher.driver);
    return (await bootedAndPainted(launcher.driver, booted)) - (performance.timeOrigin + launcher.started);
  } finally {
    await launcher.close();
  }
}

// No command waits for a page to load, so that the first wait may begin before the page is there, on both sides.
// The program loads its page itself; MiniBrowser is sent to it.
async function launcherStart() {
  return timedStart(programSession("Quorvane", BINARY, "none"), async () => {}, LAUNCHER_BOOTED);
}
const miniBrowserStart = () =>
  timedStart(programSession("MiniBrowser", MINIBROWSER, "none"), (driver) => driver.get(PAGE), PREVIEW_BOOTED);

const launcher = [];
const reference = [];
for (let run = 0; run < RUNS; run += 1) {
  launcher.push(await launcherStart());
  reference.push(await miniBrowserStart());
}
const ms = (value) => `${value.toFixed(0)} ms`;
console.log(`start to booted page, painted: median ${ms(median(launcher))} of ${launcher.map(ms).join(", ")}`);
console.log(`MiniBrowser start to the same page, painted: median ${ms(median(reference))} of ${reference.map(ms).join(", ")}`);
console.log(`ratio: ${(median(launcher) / median(reference)).toFixed(2)}`);
