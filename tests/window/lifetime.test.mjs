// The program's life around its window, while a download floods the page with progress: closed as the desktop
// closes it, the program ends with status 0 and touches nothing it freed; a start that arrives as the window goes does
// not crash either program, and one that meets a launcher as it leaves the session bus becomes the running launcher;
// a web process that dies after the page loaded gives the page back, booted again, and one that keeps dying is
// restarted less and less often.
//
// Every program here runs under G_DEBUG=fatal-criticals, so that a GLib critical (a call on a destroyed window or web
// view) ends it with a signal, which its exit status shows.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { closeSync, openSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { By } from "selenium-webdriver";
import {
  APPLICATION_ID,
  BINARY,
  exec,
  launcherEnvironment,
  launcherReleased,
  launcherProcess,
  pause,
  startContentServer,
  startLauncher,
  until,
  waitForBoot,
  waitForPaintedWindow,
  windowsTitled,
} from "./support/launcher.mjs";

const DEMO_SERVER = process.env.DEMO_SERVER;
const DEMO_SEED = process.env.DEMO_SEED;
const CLOSE_WINDOW = process.env.CLOSE_WINDOW;
const STANDING_INSTANCE = process.env.STANDING_INSTANCE;
// A client of that many more files: its synchronisation reports one event per file examined, then per file
// installed, so events flow for the whole time a close is tried.
const SMALL_FILES = 20000;
const CLOSES = 30;
// Hang guards only: starting a program, its web process and a download takes longest on a busy machine.
const START_WAIT = 60000;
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

// The program as a WebDriver session, started through a shell that records its exit status and error output.
async function startWatched() {
  const statusFile = path.join(work, `status-${++started}`);
  const launcher = await startLauncher({
    browserName: "Quorvane",
    "webkitgtk:browserOptions": {
      binary: "/bin/sh",
      args: [
        "-c",
        'status=$1; shift; G_DEBUG=fatal-criticals "$@" 2>"$status.err"; echo $? >"$status.new" && mv "$status.new" "$status"',
        "sh",
        statusFile,
        BINARY,
        "--automation",
      ],
    },
  });
  return { launcher, ended: () => endOf(statusFile) };
}

// How the program ended: its exit status (128 + the signal when a signal ended it) and what it wrote on its error
// output.
async function endOf(statusFile) {
  const read = async () => (await readFile(statusFile, "utf8").catch(() => "")).trim();
  const status = Number(await until(read, "the program's end", START_WAIT));
  return { status, errors: await readFile(`${statusFile}.err`, "utf8") };
}

// A program started as a player starts it again, without automation: its process id, its exit status once it ends,
// what it wrote on its error output by then, and a way to end it if it does not.
function startAgain(env) {
  const errorFile = path.join(work, `again-${++started}.err`);
  const errorOutput = openSync(errorFile, "w");
  const program = spawn(BINARY, [], {
    env: { ...env, G_DEBUG: "fatal-criticals" },
    stdio: ["ignore", "ignore", errorOutput],
  });
  closeSync(errorOutput);
  return {
    pid: program.pid,
    status: new Promise((resolve) => program.once("exit", (code, signal) => resolve(signal ?? code))),
    errors: () => readFile(errorFile, "utf8"),
    end() {
      if (program.exitCode === null && program.signalCode === null) program.kill("SIGKILL");
    },
  };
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
  const detail = () => driver.executeScript("return document.getElementById('progress-detail').textContent");
  await until(
    async () => (await detail()).includes(" / "),
    "the download's progress",
    START_WAIT,
  );
  return folder;
}

// Closes the window as the desktop does and expects the program watched by startWatched to end with status 0.
async function closeAndExpectSuccess(ended) {
  await closeWindow();
  const { status, errors } = await ended();
  assert.equal(status, 0, errors);
}

async function windowPicture() {
  const [window] = await windowsTitled("Quorvane");
  return (await exec("import", ["-window", window, "png:-"], { encoding: "buffer", maxBuffer: 64 << 20 })).stdout;
}

// Waits until the window of the process shows its page, then the page going on, past the picture the window showed
// first (the page as it loaded), and keeps a screenshot of it.
async function waitForPageGoingOn(pid, name) {
  await waitForPaintedWindow(pid, name, START_WAIT);
  const first = await windowPicture();
  await until(async () => !(await windowPicture()).equals(first), "the page's next picture", START_WAIT);
  await waitForPaintedWindow(pid, name, START_WAIT);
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

const closeTest = "closed as the desktop closes it during a download's burst of events, the program ends with status 0";
test(closeTest, { timeout: CLOSES * 2 * START_WAIT }, async () => {
  const statuses = [];
  for (let round = 0; round < CLOSES; ++round) {
    const { launcher, ended } = await startWatched();
    try {
      await waitForBoot(launcher.driver, START_WAIT);
      await startDownload(launcher.driver, `closed-${round}`);
      await pause(closeDelay(round));
      await closeWindow();
      const { status, errors } = await ended();
      statuses.push(status);
      if (status !== 0) console.log(`close ${round} ended with ${status}: ${errors}`);
    } finally {
      await launcher.close();
    }
  }
  assert.deepEqual(statuses, Array(CLOSES).fill(0), "exit status of each close");
});

test(
  "a start that arrives as the window goes does not crash the program it reaches, nor itself",
  { timeout: 10 * 2 * START_WAIT },
  async () => {
    for (let round = 0; round < 10; ++round) {
      const { launcher, ended } = await startWatched();
      let second;
      try {
        await waitForBoot(launcher.driver, START_WAIT);
        await startDownload(launcher.driver, `started-again-${round}`);
        await closeWindow();
        // The closing program may still hold the application's name: the start then hands it its request.
        await pause(round * 2);
        second = startAgain(launcher.env);
        const first = await ended();
        // Or the name was free: the start opened a window of its own.
        let secondEnded = false;
        second.status.then(() => (secondEnded = true));
        const outcome = await until(
          async () => (secondEnded && "ended") || ((await windowsTitled("Quorvane")).length > 0 && "opened"),
          "a window or the end of the second start",
          START_WAIT,
        );
        if (outcome === "opened") await closeWindow();
        assert.equal(first.status, 0, `the closed program: ${first.errors}`);
        assert.equal(await second.status, 0, "the second start");
      } finally {
        second?.end();
        await launcher.close();
      }
    }
  },
);

// A launcher on the session bus as a start meets it: it owns the application id, and at the first call it receives
// it leaves the bus without replying ("leave"), as a launcher whose window was just closed, or replies with an error
// ("refuse").
async function standingInstance(answer) {
  const standIn = spawn(STANDING_INSTANCE, [APPLICATION_ID, answer], { stdio: ["ignore", "pipe", "inherit"] });
  const ended = new Promise((resolve) => standIn.once("exit", resolve));
  let owned = false;
  readline.createInterface({ input: standIn.stdout }).on("line", (line) => (owned ||= line === "owned"));
  await until(() => {
    if (standIn.exitCode !== null) throw new Error(`the stand-in ended with ${standIn.exitCode}`);
    return owned;
  }, "the stand-in's name on the session bus");
  return {
    ended,
    end() {
      if (standIn.exitCode === null && standIn.signalCode === null) standIn.kill();
    },
  };
}

// What the page asks the content server for each time it boots with a folder stored: the news, the launcher's release
// description, and the manifest for the folder's status. The news comes first, and without a folder too.
const NEWS_REQUEST = "/launcher/news/stable.json";
const BOOT_REQUESTS = [NEWS_REQUEST, "/launcher/releases/stable.json", "/client/manifests/stable.json"];
const newsAsked = () => content.requests.filter((request) => request === NEWS_REQUEST).length;

// Starts the program as a player does while a stand-in answering as `answer` says holds the launcher's name, and hands
// both to `meet`; ends both afterwards.
async function startMeeting(answer, meet) {
  await launcherReleased();
  const standIn = await standingInstance(answer);
  const { env, home } = await launcherEnvironment();
  const program = startAgain(env);
  try {
    await meet(program, standIn);
  } finally {
    program.end();
    standIn.end();
    await rm(home, { recursive: true, force: true, maxRetries: 10 });
  }
}

// The exit status of a program of startAgain once it ended, as text, since a status 0 would not end the wait.
const endStatus = (program) => until(() => program.status.then((code) => `${code}`), "the program's end", START_WAIT);

// Each round as a player who starts the launcher again just as its window was closed.
const ROUNDS_AGAINST_A_LEAVING_LAUNCHER = 3;
test(
  "a start that meets a launcher leaving the session bus opens its window, and ends with status 0 once it is closed",
  { timeout: ROUNDS_AGAINST_A_LEAVING_LAUNCHER * 2 * START_WAIT },
  async () => {
    for (let round = 0; round < ROUNDS_AGAINST_A_LEAVING_LAUNCHER; ++round) {
      const asked = newsAsked();
      await startMeeting("leave", async (program, standIn) => {
        await until(() => standIn.ended.then(() => true), "the stand-in's leaving", START_WAIT);
        // The page booted through this program's bridge and asked it for the news.
        await Promise.race([
          until(() => newsAsked() > asked, "the page's news request", START_WAIT).then(() =>
            waitForPageGoingOn(program.pid, "started-as-another-left"),
          ),
          program.status.then(async (code) => {
            throw new Error(`round ${round}: the program ended with ${code}: ${await program.errors()}`);
          }),
        ]);
        await closeWindow();
        assert.equal(await endStatus(program), "0", `round ${round}: ${await program.errors()}`);
      });
    }
  },
);

test("a start refused by the launcher it meets on the session bus ends with status 101 and says why", async () => {
  await startMeeting("refuse", async (program) => {
    assert.equal(await endStatus(program), "101");
    const errors = await program.errors();
    assert.ok(
      errors.includes(
        "Failed to register: GDBus.Error:org.freedesktop.DBus.Error.AccessDenied: refused by the test\n" +
          "failed to run Quorvane launcher: the application ended with status 1\n",
      ),
      errors,
    );
    assert.equal((await windowsTitled("Quorvane")).length, 0, "no window");
  });
});

const killTest = "a web process killed after the page loaded gives the page back, booted again from what it stored";
test(killTest, { timeout: 4 * START_WAIT }, async () => {
  const { launcher, ended } = await startWatched();
  try {
    await waitForBoot(launcher.driver, START_WAIT);
    await startDownload(launcher.driver, "web-process-killed");
    const program = await launcherProcess();
    const pages = await webProcessesOf(program);
    assert.equal(pages.length, 1, "one web process");
    const asked = () => BOOT_REQUESTS.map((path) => content.requests.filter((request) => request === path).length);
    const before = asked();
    // WebDriver ends its session with the page's process: from here on the page is seen from outside.
    process.kill(pages[0], "SIGKILL");

    // A new page restored the folder it stored and asked again, for the status too, while the download runs on.
    await until(
      () => asked().every((count, at) => count > before[at]),
      `the page's requests at boot, again (${JSON.stringify(before)} before)`,
      START_WAIT,
    );
    assert.equal((await webProcessesOf(program)).length, 1, "one web process again");
    await waitForPageGoingOn(program, "web-process-killed");

    await closeAndExpectSuccess(ended);
  } finally {
    await launcher.close();
  }
});

const KILLING = 20000;
// Each web process is killed that long after it appears: after its first moments, when WebKit itself would end the
// program, and before a page would count as one that stays up.
const KILLED_AFTER = 1000;

test(
  "a web process that keeps dying is restarted less and less often, and the page comes back once it stays",
  { timeout: KILLING + 3 * START_WAIT },
  async () => {
    const { launcher, ended } = await startWatched();
    try {
      await waitForBoot(launcher.driver, START_WAIT);
      const program = await launcherProcess();
      const appeared = new Map();
      for (const killingEnds = Date.now() + KILLING; Date.now() < killingEnds; await pause(50)) {
        for (const page of await webProcessesOf(program)) {
          if (!appeared.has(page)) appeared.set(page, Date.now());
          // A process killed at an earlier look may be gone by now.
          if (Date.now() - appeared.get(page) >= KILLED_AFTER) exec("kill", ["-KILL", String(page)]).catch(() => {});
        }
      }
      console.log(`web processes started in ${KILLING / 1000} s, each killed ${KILLED_AFTER} ms after it appeared: ` +
        `${appeared.size}`);
      assert.ok(appeared.size <= 10, `${appeared.size} web processes`);

      // Left alone, the next one stays and shows the page, whatever pause came before it.
      const stays = async () => {
        const [page] = await webProcessesOf(program);
        if (!page) return false;
        await pause(3000);
        return (await webProcessesOf(program)).includes(page);
      };
      await until(stays, "a web process that stays", 2 * START_WAIT);
      await waitForPaintedWindow(program, "web-process-kept-dying", START_WAIT);
      await closeAndExpectSuccess(ended);
    } finally {
      await launcher.close();
    }
  },
);
