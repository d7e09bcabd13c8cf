// The program's life around its window, while a download floods the page with progress: closed as the desktop
// closes it, the program ends with status 0 and touches nothing it freed; a start that arrives as the window goes does
// not crash either program; a web process that dies after the page loaded gives the page back, booted again.
//
// Every program here runs under G_DEBUG=fatal-criticals, so that a GLib critical (a call on a destroyed window or web
// view) ends it with a signal, which its exit status shows.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  BINARY,
  exec,
  launcherProcess,
  pause,
  screenshot,
  startContentServer,
  startLauncher,
  until,
  waitForBoot,
  windowsTitled,
} from "./support/launcher.mjs";

const DEMO_SERVER = process.env.DEMO_SERVER;
const DEMO_SEED = process.env.DEMO_SEED;
const CLOSE_WINDOW = process.env.CLOSE_WINDOW;
// A client of that many more files: its synchronisation reports one event per file examined, then per file
// installed, so events flow for the whole time a close is tried.
const SMALL_FILES = 20000;
const CLOSES = 30;
// Closes fall at spread moments of the burst, the same ones at every run.
const closeDelay = (round) => (round * 37) % 400;

let work;
let content;
let started = 0;

before(async () => {
  work = await mkdtemp(path.join(os.tmpdir(), "quorvane-lifetime-"));
  const serverFolder = path.join(work, "server");
  await mkdir(serverFolder);
  content = await startContentServer(DEMO_SERVER, [DEMO_SEED, serverFolder, String(SMALL_FILES)], serverFolder);
});

after(async () => {
  await content?.end();
  await rm(work, { recursive: true, force: true, maxRetries: 10 });
});

// The program as a WebDriver session, started through a shell that records its exit status.
async function startWatched() {
  const statusFile = path.join(work, `status-${++started}`);
  const launcher = await startLauncher({
    browserName: "Quorvane",
    "webkitgtk:browserOptions": {
      binary: "/bin/sh",
      args: [
        "-c",
        'status=$1; shift; G_DEBUG=fatal-criticals "$@"; echo $? >"$status.new" && mv "$status.new" "$status"',
        "sh",
        statusFile,
        BINARY,
        "--automation",
      ],
    },
  });
  return { launcher, exitStatus: () => exitStatusIn(statusFile) };
}

async function exitStatusIn(file) {
  return Number(await until(async () => (await readFile(file, "utf8").catch(() => "")).trim(), "the program's end"));
}

// A program started as a player starts it again, without automation; its exit status once it ends.
function startAgain(env) {
  const program = spawn(BINARY, [], { env: { ...env, G_DEBUG: "fatal-criticals" }, stdio: "ignore" });
  return new Promise((resolve) => program.once("exit", (code, signal) => resolve(signal ?? code)));
}

// The close request a window manager sends when the player presses the window's close button.
async function closeWindow() {
  const windows = await windowsTitled("Quorvane");
  assert.equal(windows.length, 1, "one launcher window");
  await exec(CLOSE_WINDOW, [windows[0]]);
}

// As a player who chose a fresh folder presses "Installer"; returns once the page shows the download's progress.
async function startDownload(driver, name) {
  const folder = path.join(work, name);
  await mkdir(folder);
  await driver.executeScript(
    `document.getElementById("client-path").value = arguments[0];
     localStorage.setItem("velk-client-dir", arguments[0]);`,
    folder,
  );
  await driver.findElement(By.id("primary-action")).click();
  await until(
    async () => (await driver.executeScript("return document.getElementById('progress-detail').textContent")).includes(" / "),
    "the download's progress",
  );
  return folder;
}

// The web processes started by the program, directly or through WebKit's sandbox.
async function webProcessesOf(program) {
  const { stdout } = await exec("ps", ["-e", "-o", "pid=,ppid=,args="]);
  const processes = stdout
    .split("\n")
    .filter(Boolean)
    .map((line) => line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/))
    .map(([, pid, parent, args]) => ({ pid: Number(pid), parent: Number(parent), args }));
  const descends = (entry) => {
    for (let at = entry; at; at = processes.find((candidate) => candidate.pid === at.parent)) {
      if (at.parent === program) return true;
    }
    return false;
  };
  const webProcess = /^\S*WebKitWebProcess(\s|$)/;
  return processes.filter((entry) => webProcess.test(entry.args) && descends(entry)).map((entry) => entry.pid);
}

test("closed as the desktop closes it during a download's burst of events, the program ends with status 0", async () => {
  const statuses = [];
  for (let round = 0; round < CLOSES; ++round) {
    const { launcher, exitStatus } = await startWatched();
    try {
      await waitForBoot(launcher.driver);
      await startDownload(launcher.driver, `closed-${round}`);
      await pause(closeDelay(round));
      await closeWindow();
      statuses.push(await exitStatus());
    } finally {
      await launcher.close();
    }
  }
  assert.deepEqual(statuses, Array(CLOSES).fill(0), "exit status of each close");
});

test("a start that arrives as the window goes does not crash the program it reaches, nor itself", async () => {
  for (let round = 0; round < 10; ++round) {
    const { launcher, exitStatus } = await startWatched();
    try {
      await waitForBoot(launcher.driver);
      await startDownload(launcher.driver, `started-again-${round}`);
      await closeWindow();
      // The closing program may still hold the application's name: the start then hands it its request.
      await pause(round * 2);
      const second = startAgain(launcher.env);
      assert.equal(await exitStatus(), 0, "the closed program");
      // Or the name was free: the start opened a window of its own.
      let ended = false;
      second.then(() => (ended = true));
      const outcome = await until(
        async () => (ended && "ended") || ((await windowsTitled("Quorvane")).length > 0 && "opened"),
        "a window or the end of the second start",
      );
      if (outcome === "opened") await closeWindow();
      assert.equal(await second, 0, "the second start");
    } finally {
      await launcher.close();
    }
  }
});

test("a web process killed after the page loaded gives the page back, booted again from what it stored", async () => {
  const { launcher, exitStatus } = await startWatched();
  try {
    const { driver } = launcher;
    await waitForBoot(driver);
    const folder = await startDownload(driver, "web-process-killed");
    await driver.executeScript("window.__before = true");

    const pages = await webProcessesOf(await launcherProcess());
    assert.equal(pages.length, 1, "one web process");
    process.kill(pages[0], "SIGKILL");

    // A new document restored the folder it stored, asked for the status and had it answered.
    const page = () =>
      driver.executeScript(`return {
        before: window.__before ?? false,
        folder: document.getElementById("client-path").value,
        service: document.getElementById("service-label").textContent,
      };`);
    const booted = { before: false, folder, service: "Mises à jour en ligne" };
    await until(async () => {
      const shown = await page().catch(() => null);
      return shown?.before === false && shown.service === booted.service;
    }, "the page booted again");
    assert.deepEqual(await page(), booted);

    // The download still running reaches the new page's listeners.
    const total = await driver.executeAsyncScript(`const done = arguments[0];
      window.quorvaneBridge.listen("launcher-progress", (event) => done(event.payload.items_total));`);
    assert.ok(total > SMALL_FILES, `progress of the download over ${total} files`);
    await screenshot(driver, "web-process-killed");

    await closeWindow();
    assert.equal(await exitStatus(), 0);
  } finally {
    await launcher.close();
  }
});
