// Starts the real program through WebKitWebDriver, in an environment of its own: fresh data folders (so the page's
// local storage starts empty) and a fake system browser that records the addresses it is given.
import { spawn, execFile } from "node:child_process";
import { after, before } from "node:test";
import { mkdtemp, mkdir, readFile, writeFile, chmod, rm } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import readline from "node:readline";
import { promisify } from "node:util";
import { Builder } from "selenium-webdriver";

export const exec = promisify(execFile);
export const BINARY = process.env.LAUNCHER_BINARY;
export const SCREENSHOT_DIR = process.env.WINDOW_SCREENSHOT_DIR;
// Every wait of a test is for something the program does at once; a long wait only hides a failure.
export const WAIT = 10000;

// The name the program gives WebDriver sessions.
const BROWSER_NAME = "Quorvane";
// The launcher's application id on the session bus.
export const APPLICATION_ID = "game.quorvane.launcher";
const RELEASE_LIMIT_MS = 30000;

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function driverReady(port, driverProcess) {
  for (;;) {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${driverProcess.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// GIO ignores $BROWSER: the default handler of https comes from the XDG folders.
async function fakeBrowser(home) {
  const record = path.join(home, "browser-record.txt");
  const script = path.join(home, "fake-browser");
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  await chmod(script, 0o755);
  await mkdir(path.join(home, "data", "applications"), { recursive: true });
  await mkdir(path.join(home, "config"), { recursive: true });
  await writeFile(
    path.join(home, "data", "applications", "fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  await writeFile(
    path.join(home, "config", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\nx-scheme-handler/http=fake-browser.desktop\n",
  );
  return record;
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

// What a program started from the test inherits: the test's environment with a home and data folders of its own
// (removed by the caller), where a fake browser records the addresses it is given in `browserRecord`.
export async function launcherEnvironment() {
  const home = await mkdtemp(path.join(os.tmpdir(), "quorvane-window-"));
  const browserRecord = await fakeBrowser(home);
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
  };
  return { env, home, browserRecord };
}

// The program as a WebDriver session, once the previous launcher has left the session bus; the benchmark passes
// other capabilities to start a reference browser.
export async function startLauncher(
  capabilities = { browserName: BROWSER_NAME, "webkitgtk:browserOptions": { binary: BINARY, args: ["--automation"] } },
) {
  await launcherReleased();
  const { env, home, browserRecord } = await launcherEnvironment();
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  await driverReady(port, driverProcess);
  // The session request starts the program.
  const started = performance.now();
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities(capabilities)
    .build();
  await driver.manage().setTimeouts({ script: WAIT });
  return {
    driver,
    started,
    env,
    home,
    async browserOpened() {
      return (await readFile(browserRecord, "utf8").catch(() => "")).split("\n").filter(Boolean);
    },
    async close() {
      // Ending the session closes the view, which ends the program; a program that already ended has nothing left
      // for the session to close.
      await driver.quit().catch(() => {});
      // A session whose page's process was killed has nothing to close the window with: the program is then ended
      // by its process id, so that the test reports its own failure rather than a wait without end.
      const deadline = performance.now() + WAIT;
      while ((await windowsTitled("Quorvane")).length > 0) {
        if (performance.now() > deadline) await exec("kill", ["-KILL", String(await launcherProcess())]).catch(() => {});
        await pause(50);
      }
      driverProcess.kill();
      await new Promise((resolve) => driverProcess.exitCode !== null || driverProcess.once("exit", resolve));
      await rm(home, { recursive: true, force: true, maxRetries: 10 });
    },
  };
}

// One program for the tests of a file, started before them and booted, ended after them.
export function useLauncher() {
  const launcher = {};
  before(async () => {
    Object.assign(launcher, await startLauncher());
    await waitForBoot(launcher.driver);
  });
  after(() => launcher.close?.());
  return launcher;
}

// The page has booted through the real bridge: with no folder chosen it asked the back end nothing it could not
// answer, rendered its first state and set the service label that only a bridge run sets.
export async function waitForBoot(driver, timeout = WAIT) {
  await driver.wait(
    async () =>
      (await driver.executeScript("return document.getElementById('service-label')?.textContent")) ===
      "Dossier d’installation à choisir",
    timeout,
  );
}

// Calls the bridge from the page and returns how the promise settled.
export function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.quorvaneBridge.invoke(command, args).then(
       (value) => done({ resolved: value }),
       (error) => done({ rejected: error }));`,
    command,
    args,
  );
}

export async function screenshot(driver, name) {
  if (!SCREENSHOT_DIR) return;
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await writeFile(path.join(SCREENSHOT_DIR, `${name}.png`), await driver.takeScreenshot(), "base64");
}

// X window ids of the visible windows titled exactly `title`.
export async function windowsTitled(title) {
  const { stdout } = await exec("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => ({
    stdout: "",
  }));
  return stdout.split("\n").filter(Boolean);
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `check` until it returns something true, and returns that; a check that never settles (a WebDriver command
// to a page that is gone) counts as false once the time is up.
export async function until(check, what, timeout = WAIT) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await Promise.race([check(), pause(Math.max(0, deadline - Date.now()))]);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await pause(50);
  }
}

// Starts a content server of tests/demo, which writes into `folder` (one of its arguments) the authority to trust and
// then the local port of the content host, and points the programs started afterwards at it (test builds read both
// from the environment). `requests` lists the paths asked for so far, in order.
export async function startContentServer(program, args, folder) {
  const server = spawn(program, args, { stdio: ["ignore", "pipe", "inherit"] });
  const requests = [];
  readline.createInterface({ input: server.stdout }).on("line", (line) => {
    const [word, requested] = line.split(" ");
    if (word === "request") requests.push(requested);
  });
  const port = await until(async () => {
    if (server.exitCode !== null) throw new Error(`${path.basename(program)} ended with ${server.exitCode}`);
    return (await readFile(path.join(folder, "port"), "utf8").catch(() => "")).trim();
  }, path.basename(program));
  process.env.QUORVANE_TEST_ROOT_CERTIFICATE = path.join(folder, "authority.pem");
  process.env.QUORVANE_TEST_CONTENT_PORT = port;
  return {
    server,
    requests,
    async end() {
      server.kill("SIGTERM");
      if (server.exitCode === null) await new Promise((resolve) => server.once("exit", resolve));
    },
  };
}

// Waits until the process shows its window with the page painted, and keeps a screenshot of it. Taken from the X
// screen, for when no WebDriver session holds the page.
export async function waitForPaintedWindow(pid, name, timeout = WAIT) {
  const file = path.join(SCREENSHOT_DIR ?? os.tmpdir(), `${name}.png`);
  if (SCREENSHOT_DIR) await mkdir(SCREENSHOT_DIR, { recursive: true });
  await until(
    async () => {
      const { stdout } = await exec("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "^Quorvane$"])
        .catch(() => ({ stdout: "" }));
      const [window] = stdout.split("\n").filter(Boolean);
      if (!window) return false;
      await exec("import", ["-window", window, file]);
      // An empty window is one colour; the page, thousands.
      return Number((await exec("identify", ["-format", "%k", file])).stdout) > 1000;
    },
    `the window of process ${pid} with its page`,
    timeout,
  );
  if (!SCREENSHOT_DIR) await rm(file);
}

// The process behind the one launcher window on the screen.
export async function launcherProcess() {
  const { stdout } = await exec("xdotool", ["search", "--onlyvisible", "--name", "^Quorvane$", "getwindowpid"]);
  const pid = Number(stdout.trim());
  if (!Number.isInteger(pid) || pid <= 0) throw new Error(`not one launcher window: ${JSON.stringify(stdout)}`);
  return pid;
}
