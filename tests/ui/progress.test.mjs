// Progress of a synchronisation and of the launcher's own download, with the speed measured on a fake clock.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { bootWith, click, readDock, usePageHarness, WITH_FOLDER } from "./support/harness.mjs";

const openPage = usePageHarness();

const MiB = 1024 * 1024;
const progress = (message, bytes_done, bytes_total, items_done = 0, items_total = 0) => ({
  message, items_done, items_total, bytes_done, bytes_total,
});

// A page in the middle of an update, so that progress events arrive as they do in the launcher.
async function updatingPage() {
  const opened = await openPage({ storage: WITH_FOLDER });
  await bootWith(opened.bridge, { state: "update_available", can_launch: false, local_version: "1", remote_version: "2" });
  await click(opened.page, "#primary-action");
  return opened;
}

describe("launcher-progress", () => {
  const RENDERING = [
    { name: "a scan counted in bytes", event: progress("Vérification de Data/common.MPQ", 1.5 * MiB, 3 * MiB, 3, 12), detail: "1.5 Mo / 3.0 Mo", bar: 50, speed: "Vérification locale" },
    { name: "a step counted in files", event: progress("Installation de Wow.exe", 0, 0, 3, 12), detail: "3 / 12", bar: 25, speed: "Vérification locale" },
    { name: "nothing to count", event: progress("Vérification de Wow.exe", 0, 0, 0, 0), detail: "0 / 0", bar: 0, speed: "Vérification locale" },
    { name: "kibibytes rounded to whole units", event: progress("Vérification de a", 1536, 4096), detail: "2 Ko / 4 Ko", bar: 37.5, speed: "Vérification locale" },
    { name: "mebibytes with one decimal", event: progress("Vérification de a", 1_572_864, 3 * 1024 * MiB), detail: "1.5 Mo / 3.0 Go", bar: 0.048828125, speed: "Vérification locale" },
    { name: "bytes and the largest unit", event: progress("Vérification de a", 500, 5 * 1024 * 1024 * MiB), detail: "500 o / 5120.0 Go", bar: 500 * 100 / (5 * 1024 * 1024 * MiB), speed: "Vérification locale" },
    { name: "a retry pause", event: progress("Connexion interrompue — nouvelle tentative 1/5 dans 2 s", MiB, 4 * MiB, 0, 2), detail: "1.0 Mo / 4.0 Mo", bar: 25, speed: "La progression téléchargée est conservée" },
    { name: "a first download sample leaves the speed line", event: progress("Téléchargement de Data/a.MPQ", 2 * MiB, 4 * MiB, 0, 2), detail: "2.0 Mo / 4.0 Mo", bar: 50, speed: "" },
    { name: "a done count above the total keeps the bar full", event: progress("Installation de a", 0, 0, 5, 4), detail: "5 / 4", bar: 100, speed: "Vérification locale" },
  ];
  for (const { name, event, detail, bar, speed } of RENDERING) {
    test(name, async () => {
      const { page, bridge, close } = await updatingPage();
      await bridge.emit("launcher-progress", event);
      const dock = await readDock(page);
      assert.deepEqual([dock.status, dock.detail, dock.bar, dock.speed], [event.message, detail, bar, speed]);
      await close();
    });
  }

  test("the speed is smoothed over samples at least 0.35 s apart", async () => {
    const { page, bridge, close } = await updatingPage();
    const download = (done) => bridge.emit("launcher-progress", progress("Téléchargement de Data/a.MPQ", done, 10 * MiB, 0, 1));
    const speed = async () => (await readDock(page)).speed;

    await download(0);
    await page.clock.fastForward(1000);
    await download(1 * MiB);
    assert.equal(await speed(), "1.0 Mo/s · 9 s restantes");

    await page.clock.fastForward(349);
    await download(2 * MiB);
    assert.equal(await speed(), "1.0 Mo/s · 9 s restantes", "a sample under 0.35 s changes nothing");

    await page.clock.fastForward(651);
    await download(4 * MiB);
    // 3 MiB in the second since the last sample: 0.7 × 1 + 0.3 × 3 = 1.6 MiB/s, 6 MiB left.
    assert.equal(await speed(), "1.6 Mo/s · 4 s restantes");
    await close();
  });

  test("bytes that went back restart the sample without touching the speed line", async () => {
    const { page, bridge, close } = await updatingPage();
    const download = (done) => bridge.emit("launcher-progress", progress("Téléchargement de a", done, 10 * MiB, 0, 1));
    await download(4 * MiB);
    await page.clock.fastForward(1000);
    await download(2 * MiB);
    assert.equal((await readDock(page)).speed, "");
    await page.clock.fastForward(1000);
    await download(3 * MiB);
    assert.equal((await readDock(page)).speed, "1.0 Mo/s · 7 s restantes");
    await close();
  });

  test("a retry pause drops the sample but keeps the average", async () => {
    const { page, bridge, close } = await updatingPage();
    const download = (done) => bridge.emit("launcher-progress", progress("Téléchargement de a", done, 100 * MiB, 0, 1));
    await download(0);
    await page.clock.fastForward(1000);
    await download(2 * MiB);
    await bridge.emit("launcher-progress", progress("Connexion interrompue — nouvelle tentative 1/5 dans 2 s", 2 * MiB, 100 * MiB, 0, 1));
    await page.clock.fastForward(2000);
    await download(2 * MiB);
    assert.equal((await readDock(page)).speed, "La progression téléchargée est conservée", "the first sample after a pause only starts one");
    await page.clock.fastForward(1000);
    await download(3 * MiB);
    // 0.7 × 2 + 0.3 × 1 = 1.7 MiB/s; 97 MiB left take 57.06 s
    assert.equal((await readDock(page)).speed, "1.7 Mo/s · 58 s restantes");
    await close();
  });

  test("a new update starts the average again", async () => {
    const { page, bridge, close } = await updatingPage();
    const download = (done) => bridge.emit("launcher-progress", progress("Téléchargement de a", done, 100 * MiB, 0, 1));
    await download(0);
    await page.clock.fastForward(1000);
    await download(8 * MiB);
    await bridge.fail("update_client", { code: "network", detail: "d", message: "m", retryable: true });
    await click(page, "#primary-action");
    await download(8 * MiB);
    await page.clock.fastForward(1000);
    await download(9 * MiB);
    assert.equal((await readDock(page)).speed, "1.0 Mo/s · 2 min restantes");
    await close();
  });

  const DURATIONS = [
    { name: "59.2 seconds round up to 60 s", bytesPerSecond: 1000, left: 59_200, speed: "1000 o/s · 60 s restantes" },
    { name: "90 seconds are 2 min", bytesPerSecond: 1000, left: 90_000, speed: "1000 o/s · 2 min restantes" },
    { name: "an hour is 1 h 0 min", bytesPerSecond: 1000, left: 3_600_000, speed: "1000 o/s · 1 h 0 min restantes" },
    { name: "an hour and a bit rounds the minutes up", bytesPerSecond: 1000, left: 3_661_000, speed: "1000 o/s · 1 h 2 min restantes" },
    { name: "under a second says nothing", bytesPerSecond: 1000, left: 500, speed: "1000 o/s · " },
    { name: "a speed under one byte per second is in o", bytesPerSecond: 0.5, left: 99, speed: "1 o/s · 4 min restantes" },
  ];
  for (const { name, bytesPerSecond, left, speed } of DURATIONS) {
    test(`time left: ${name}`, async () => {
      const { page, bridge, close } = await updatingPage();
      const seconds = bytesPerSecond >= 1 ? 1 : 1 / bytesPerSecond;
      const done = bytesPerSecond * seconds;
      const total = done + left;
      await bridge.emit("launcher-progress", progress("Téléchargement de a", 0, total, 0, 1));
      await page.clock.fastForward(seconds * 1000);
      await bridge.emit("launcher-progress", progress("Téléchargement de a", done, total, 0, 1));
      assert.equal((await readDock(page)).speed, speed);
      await close();
    });
  }
});

describe("launcher self-update progress", () => {
  async function installingPage() {
    const opened = await openPage({ storage: WITH_FOLDER });
    await opened.bridge.answer("check_launcher_update", { current_version: "0.3.3", version: "0.4.0", notes: null });
    return opened;
  }

  for (const { name, payload, bar, detail } of [
    { name: "with a total", payload: { downloaded: MiB, total: 4 * MiB }, bar: 25, detail: "1.0 Mo / 4.0 Mo" },
    { name: "without a total", payload: { downloaded: 3 * MiB, total: null }, bar: 0, detail: "3.0 Mo" },
    { name: "with a zero total", payload: { downloaded: 2048, total: 0 }, bar: 0, detail: "2 Ko" },
  ]) {
    test(name, async () => {
      const { page, bridge, close } = await installingPage();
      await bridge.emit("launcher-self-update-progress", payload);
      const dock = await readDock(page);
      assert.deepEqual([dock.bar, dock.detail, dock.speed], [bar, detail, "Le launcher redémarrera automatiquement"]);
      await close();
    });
  }

  test("the end of the download announces the restart", async () => {
    const { page, bridge, close } = await installingPage();
    await bridge.emit("launcher-self-update-progress", { downloaded: 10, total: 10 });
    await bridge.emit("launcher-self-update-downloaded", null);
    const dock = await readDock(page);
    assert.deepEqual([dock.detail, dock.speed], ["Installation et redémarrage…", "Ne ferme pas le launcher"]);
    await close();
  });
});
