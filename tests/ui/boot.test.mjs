// Start of the page: restoring the folder, the launcher check before the status, and the preview without a
// bridge.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  bootWith, click, dialogOpen, FOLDER, readBanner, readDock, readService, usePageHarness, WITH_FOLDER,
} from "./support/harness.mjs";

const openPage = usePageHarness();

const LAUNCHER_UPDATE = { current_version: "0.3.3", version: "0.4.0", notes: "Corrections." };
const READY = { state: "ready", can_launch: true, local_version: "1", remote_version: "1" };

describe("boot", () => {
  test("registers the five listeners in order and checks the launcher before anything else", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    assert.deepEqual(await bridge.registeredEvents(), [
      "launcher-progress",
      "launcher-self-update-progress",
      "launcher-self-update-downloaded",
      "game-started",
      "game-exited",
    ]);
    assert.deepEqual(await bridge.commandNames(), ["launcher_news", "check_launcher_update"]);
    const dock = await readDock(page);
    assert.equal(dock.status, "Vérification du launcher…");
    assert.equal(dock.button, "Vérification…");
    assert.equal(dock.disabled.primary, true);
    assert.deepEqual(await readService(page), { className: "service-status checking", label: "Vérification du launcher…" });
    await close();
  });

  test("without a stored folder asks for no status and the main button opens the settings", async () => {
    const { page, bridge, close } = await openPage();
    await bootWith(bridge);
    assert.equal(await page.inputValue("#client-path"), "");
    assert.equal((await readDock(page)).status, "Choisis un dossier d’installation");
    assert.deepEqual(await readService(page), { className: "service-status checking", label: "Dossier d’installation à choisir" });
    await click(page, "#primary-action");
    assert.equal(await dialogOpen(page), true);
    assert.deepEqual(await bridge.commandNames(), ["launcher_news", "check_launcher_update"]);
    await close();
  });

  test("with a stored folder asks for its status", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    assert.equal(await page.inputValue("#client-path"), FOLDER);
    await bridge.answer("check_launcher_update", null);
    assert.deepEqual(await bridge.calls("client_status"), [{ command: "client_status", args: { clientDir: FOLDER } }]);
    assert.equal((await readService(page)).label, "Recherche de mise à jour…");
    await bridge.answer("client_status", READY);
    assert.deepEqual(await readService(page), { className: "service-status online", label: "Mises à jour en ligne" });
    await close();
  });

  test("a failed launcher check at start is silent and lets the status request run", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.fail("check_launcher_update", { code: "network", detail: "x", message: "y", retryable: true });
    assert.equal((await readBanner(page)).hidden, true);
    await bridge.answer("client_status", READY);
    assert.equal((await readDock(page)).status, "Prêt à jouer");
    await close();
  });

  test("a launcher update found at start is installed, with no status request and no timer", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.answer("check_launcher_update", LAUNCHER_UPDATE);
    await bridge.waitForCall("install_launcher_update");
    await page.clock.runFor(3 * 10 * 60 * 1000);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    assert.deepEqual(await bridge.commandNames(), ["launcher_news", "check_launcher_update", "install_launcher_update"]);
    assert.equal((await readDock(page)).kicker, "MISE À JOUR DU LAUNCHER");
    await close();
  });

  test("a failed launcher installation offers a retry that checks again and installs", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.answer("check_launcher_update", LAUNCHER_UPDATE);
    await bridge.fail("install_launcher_update", {
      code: "launcher_update",
      detail: "écriture impossible",
      message: "L’installation du launcher a échoué.",
      retryable: true,
    });
    const dock = await readDock(page);
    assert.equal(dock.button, "Réessayer");
    assert.equal(dock.disabled.primary, false);
    assert.deepEqual(await readBanner(page), { hidden: false, message: "L’installation du launcher a échoué.", detail: "écriture impossible" });

    await click(page, "#primary-action");
    await bridge.answer("check_launcher_update", LAUNCHER_UPDATE);
    await bridge.waitForCall("install_launcher_update");
    assert.equal((await bridge.calls("client_status")).length, 0);
    assert.equal((await readBanner(page)).hidden, true);
    await close();
  });

  test("a retried launcher check that fails shows its error even when it found nothing", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.answer("check_launcher_update", LAUNCHER_UPDATE);
    await bridge.fail("install_launcher_update", { code: "network", detail: "a", message: "Réseau coupé.", retryable: true });
    await click(page, "#primary-action");
    await bridge.fail("check_launcher_update", { code: "network", detail: "b", message: "Toujours coupé.", retryable: true });
    assert.equal((await readBanner(page)).message, "Toujours coupé.");
    assert.equal((await bridge.calls("client_status")).length, 0);
    await close();
  });
});

describe("preview without a bridge", () => {
  test("shows the fixed preview and sends nothing", async () => {
    const { page, close } = await openPage({ withBridge: false });
    assert.equal(await page.inputValue("#client-path"), "C:\\Games\\Quorvane");
    const dock = await readDock(page);
    assert.equal(dock.status, "Mise à jour disponible");
    assert.equal(dock.version, "Version 2026.8.24.1 → 2026.8.28.1");
    assert.deepEqual(await readService(page), { className: "service-status online", label: "Mises à jour en ligne" });
    await close();
  });

  test("its update ends at once in the error state", async () => {
    const { page, close } = await openPage({ withBridge: false });
    await click(page, "#primary-action");
    const dock = await readDock(page);
    assert.equal(dock.kicker, "ACTION REQUISE");
    assert.equal(dock.disabled.primary, false);
    assert.equal((await readBanner(page)).hidden, false);
    await close();
  });
});
