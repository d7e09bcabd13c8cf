// The launcher's own update on Linux, through the real window: a local content server offers a newer launcher,
// signed with the key this test build trusts; the launcher shows the download, replaces its program file and
// restarts into the new program in the same process, its window back; an unwritable program folder leaves the old
// program running and the page on its error banner. A kill during the replacement is the crash test of
// tests/e2e/self_install_test.
//
// The new launcher is this build's own program with bytes appended, which change nothing to how it runs: its file
// differs, which is what the restart must show, and no second build of the program is needed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, readlink, rm, stat, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  BINARY,
  WAIT,
  exec,
  launcherProcess,
  screenshot,
  startContentServer,
  startLauncher,
  until,
  waitForPaintedWindow,
} from "./support/launcher.mjs";

const RELEASE_SERVER = process.env.RELEASE_SERVER;
const UPDATE_SECRET_KEY = process.env.UPDATE_SECRET_KEY;
const NEW_VERSION = "0.3.4";
const RELEASE_DESCRIPTION = "/launcher/releases/stable.json";
// Writing and flushing the new program takes longer than anything else the window does.
const INSTALL_WAIT = 60000;
// The program's failure texts quote the system's messages in this language.
process.env.LC_ALL = "C.UTF-8";

// A work folder with the old launcher in app/, the new one signed with the update key, and the content server that
// offers it.
async function prepare() {
  const work = await mkdtemp(path.join(os.tmpdir(), "quorvane-self-update-"));
  const program = path.join(work, "app", "quorvane-launcher");
  await mkdir(path.dirname(program));
  await copyFile(BINARY, program);
  await chmod(program, 0o755);
  const oldProgram = await readFile(program);
  const newProgram = Buffer.concat([oldProgram, Buffer.from(`\nquorvane-launcher ${NEW_VERSION} (window test)\n`)]);
  const installer = path.join(work, "installer");
  await writeFile(installer, newProgram);
  await exec("minisign", ["-S", "-s", UPDATE_SECRET_KEY, "-m", installer, "-x", `${installer}.minisig`,
    "-t", `quorvane-launcher ${NEW_VERSION}`]);

  const serverFolder = path.join(work, "server");
  await mkdir(serverFolder);
  const { server, requests, end } = await startContentServer(
    RELEASE_SERVER,
    [NEW_VERSION, installer, `${installer}.minisig`, serverFolder],
    serverFolder,
  );
  return {
    program,
    oldProgram,
    newProgram,
    checks: () => requests.filter((request) => request === RELEASE_DESCRIPTION).length,
    // Lets the held download go on; the restarted launcher is then offered nothing.
    release: () => server.kill("SIGUSR1"),
    async end() {
      await end();
      await rm(work, { recursive: true, force: true });
    },
  };
}

// The launcher at `program`, as a player runs it: without root's right to bypass file permissions, so that a
// folder's mode counts here too.
function startProgram(program) {
  return startLauncher({
    browserName: "Quorvane",
    "webkitgtk:browserOptions": {
      binary: "/usr/bin/setpriv",
      args: ["--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search", "--", program, "--automation"],
    },
  });
}

// What the page shows in its action dock and its error banner.
function pageState(driver) {
  return driver.executeScript(`const byId = (id) => document.getElementById(id);
    return {
      kicker: byId("status-kicker").textContent,
      status: byId("client-status").textContent,
      version: byId("version").textContent,
      detail: byId("progress-detail").textContent,
      speed: byId("transfer-speed").textContent,
      bar: byId("progress").value,
      button: byId("primary-action").textContent,
      buttonEnabled: !byId("primary-action").disabled,
      error: byId("error-banner").hidden ? null : [byId("error-message").textContent, byId("error-detail").textContent],
    };`);
}

const formatMo = (bytes) => `${(bytes / 1024 ** 2).toFixed(1)} Mo`;

// The page took over for the offered release and shows its download, held by the server after half of it.
async function waitForHeldDownload(driver, total) {
  const half = Math.floor(total / 2);
  const bar = (half * 100) / total;
  const state = await until(async () => {
    const shown = await pageState(driver);
    return shown.bar === bar && shown;
  }, "the download held half-way");
  assert.deepEqual(state, {
    kicker: "MISE À JOUR DU LAUNCHER",
    status: `Installation du launcher ${NEW_VERSION}`,
    version: `0.3.3 → ${NEW_VERSION}`,
    detail: `${formatMo(half)} / ${formatMo(total)}`,
    speed: "Le launcher redémarrera automatiquement",
    bar,
    button: "Mise à jour…",
    buttonEnabled: false,
    error: null,
  });
}

function endProcess(pid) {
  try {
    process.kill(pid, "SIGTERM");
  } catch (error) {
    if (error.code !== "ESRCH") throw error;
  }
}

async function runningFile(pid) {
  const [name, { ino }] = await Promise.all([readlink(`/proc/${pid}/exe`), stat(`/proc/${pid}/exe`)]);
  return { name, ino };
}

async function folderContent(program) {
  return readdir(path.dirname(program));
}

test("offered a newer release, the launcher shows the download, replaces its program and restarts into it", async () => {
  const release = await prepare();
  const launcher = await startProgram(release.program);
  let pid;
  try {
    const { driver } = launcher;
    await waitForHeldDownload(driver, release.newProgram.length);
    await screenshot(driver, "self-update-download");
    pid = await launcherProcess();
    const cmdline = await readFile(`/proc/${pid}/cmdline`);
    const old = await runningFile(pid);
    assert.deepEqual(old, { name: release.program, ino: (await stat(release.program)).ino });

    release.release();
    // The same process now runs the new file: the old one is gone from the folder, not merely renamed over.
    // While the process replaces its image, the system may show no file for it for a moment.
    const now = await until(async () => {
      const running = await runningFile(pid).catch((error) => {
        if (error.code === "ENOENT") return null;
        throw error;
      });
      return running !== null && running.ino !== old.ino && running;
    }, "the restart into the new program", INSTALL_WAIT);
    assert.deepEqual(now, { name: release.program, ino: (await stat(release.program)).ino });
    assert.ok((await readFile(release.program)).equals(release.newProgram), "the program file holds the new program");
    assert.equal((await stat(release.program)).mode & 0o7777, 0o755);
    assert.deepEqual(await folderContent(release.program), ["quorvane-launcher"]);
    assert.ok((await readFile(`/proc/${pid}/cmdline`)).equals(cmdline), "restarted with its arguments");

    // The restarted page checked again, was offered nothing, and shows its window.
    await until(() => release.checks() === 2, "the restarted launcher's check", WAIT);
    await waitForPaintedWindow(pid, "self-update-restarted", INSTALL_WAIT);
  } finally {
    // Ended by its id: the session that started it lost it at the restart.
    if (pid !== undefined) endProcess(pid);
    await launcher.close();
    await release.end();
  }
});

test("an unwritable program folder leaves the old program running and the page on its error banner", async () => {
  const release = await prepare();
  const folder = path.dirname(release.program);
  await chmod(folder, 0o555);
  const launcher = await startProgram(release.program);
  try {
    const { driver } = launcher;
    await waitForHeldDownload(driver, release.newProgram.length);
    const pid = await launcherProcess();
    const old = await runningFile(pid);
    release.release();

    const state = await until(async () => {
      const shown = await pageState(driver);
      return shown.kicker === "ACTION REQUISE" && shown;
    }, "the error banner", INSTALL_WAIT);
    // Opened as a player would, so that the screenshot shows the detail too.
    await driver.findElement(By.css("#error-banner summary")).click();
    await screenshot(driver, "self-update-unwritable-folder");
    const message = "La mise à jour du launcher a échoué.";
    assert.deepEqual(state, {
      kicker: "ACTION REQUISE",
      status: message,
      version: "La progression locale est conservée",
      detail: "Tu peux réessayer",
      speed: "",
      bar: 0,
      button: "Réessayer",
      buttonEnabled: true,
      error: [message, `cannot replace the launcher's program file ${release.program}: Permission denied (os error 5)`],
    });
    assert.deepEqual(await runningFile(pid), old, "the same program still runs");
    assert.ok((await readFile(release.program)).equals(release.oldProgram), "the old program is intact");
    assert.deepEqual(await folderContent(release.program), ["quorvane-launcher"]);
  } finally {
    await chmod(folder, 0o755);
    await launcher.close();
    await release.end();
  }
});
