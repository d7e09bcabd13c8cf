// What the player does: choose a folder, update or repair, play, and what each failure offers next.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  bootWith, click, dialogOpen, FOLDER, readBanner, readDock, readService, usePageHarness, WITH_FOLDER,
} from "./support/harness.mjs";

const openPage = usePageHarness();

const status = (state, version = "2026.8.28.1") => ({
  state, can_launch: state === "ready", local_version: state === "ready" ? version : null, remote_version: version,
});
const NETWORK_ERROR = {
  code: "network",
  detail: "Connexion interrompue : délai dépassé",
  message: "Connexion au serveur de mise à jour interrompue.",
  retryable: true,
};

async function bootedAt(state, options = {}) {
  const opened = await openPage({ storage: WITH_FOLDER, ...options });
  await bootWith(opened.bridge, status(state));
  return opened;
}

describe("choosing a folder", () => {
  test("stores it, closes the dialog and asks for its status at once", async () => {
    const { page, bridge, close } = await openPage();
    await bootWith(bridge);
    await click(page, "#settings");
    assert.equal(await dialogOpen(page), true);
    assert.equal(await page.isDisabled("#repair"), true);
    await click(page, "#choose");
    await bridge.answer("choose_client_dir", "/srv/jeux/quorvane");
    assert.equal(await page.inputValue("#client-path"), "/srv/jeux/quorvane");
    assert.equal(await page.evaluate(() => localStorage.getItem("velk-client-dir")), "/srv/jeux/quorvane");
    assert.equal(await dialogOpen(page), false);
    assert.equal(await page.isDisabled("#repair"), false);
    assert.deepEqual(await bridge.calls("client_status"), [{ command: "client_status", args: { clientDir: "/srv/jeux/quorvane" } }]);
    await bridge.answer("client_status", status("install_required"));
    assert.equal((await readDock(page)).status, "Client prêt à être installé");
    await close();
  });

  test("a closed dialog (null) changes nothing", async () => {
    const { page, bridge, close } = await openPage();
    await bootWith(bridge);
    await click(page, "#more-options");
    await click(page, "#choose");
    await bridge.answer("choose_client_dir", null);
    assert.equal(await dialogOpen(page), true);
    assert.equal(await page.inputValue("#client-path"), "");
    assert.equal((await bridge.calls("client_status")).length, 0);
    await close();
  });

  test("while a status request is out starts no second one: the running one's answer is shown", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.answer("check_launcher_update", null);
    await click(page, "#settings");
    await click(page, "#choose");
    await bridge.answer("choose_client_dir", "/autre/dossier");
    assert.equal(await bridge.pending("client_status"), 1);
    assert.equal((await bridge.calls("client_status")).length, 1);
    await bridge.answer("client_status", status("ready"));
    assert.equal((await readDock(page)).status, "Prêt à jouer");
    await close();
  });

  test("a failed choice shows the error and the retry asks for the status", async () => {
    const { page, bridge, close } = await bootedAt("ready");
    await click(page, "#settings");
    await click(page, "#choose");
    await bridge.fail("choose_client_dir", { code: "unknown", detail: "Le dossier choisi n’est pas un chemin local.", message: "Le launcher a rencontré une erreur.", retryable: true });
    assert.equal((await readBanner(page)).detail, "Le dossier choisi n’est pas un chemin local.");
    assert.equal(await dialogOpen(page), true);
    await page.keyboard.press("Escape");
    await click(page, "#primary-action");
    assert.equal(await bridge.pending("client_status"), 1);
    await close();
  });
});

describe("updating", () => {
  for (const [changed, detail] of [[0, "Le client est déjà à jour"], [12, "12 fichier(s) installé(s)"]]) {
    test(`a success with ${changed} changed files ends ready`, async () => {
      const { page, bridge, close } = await bootedAt("update_available");
      await click(page, "#primary-action");
      assert.deepEqual(await bridge.calls("update_client"), [{ command: "update_client", args: { clientDir: FOLDER, repair: false } }]);
      await bridge.answer("update_client", { version: "2026.9.1.1", changed_files: changed });
      const dock = await readDock(page);
      assert.deepEqual(
        [dock.status, dock.version, dock.detail, dock.speed, dock.bar, dock.button, dock.disabled.primary],
        ["Prêt à jouer", "Version 2026.9.1.1", detail, "Terminé", 100, "Jouer", false],
      );
      assert.deepEqual(await readService(page), { className: "service-status online", label: "Mises à jour en ligne" });
      await close();
    });
  }

  for (const firstRepair of [false, true]) {
    test(`"Réessayer" after a failed ${firstRepair ? "repair" : "update"} runs a normal update`, async () => {
      const { page, bridge, close } = await bootedAt("incomplete");
      if (firstRepair) {
        await click(page, "#settings");
        await click(page, "#repair");
      } else {
        await click(page, "#primary-action");
      }
      await bridge.fail("update_client", NETWORK_ERROR);
      assert.deepEqual(await readBanner(page), { hidden: false, message: NETWORK_ERROR.message, detail: NETWORK_ERROR.detail });
      assert.deepEqual(await readService(page), { className: "service-status offline", label: "Service de mise à jour indisponible" });
      assert.equal((await readDock(page)).button, "Réessayer");
      await click(page, "#primary-action");
      const calls = await bridge.calls("update_client");
      assert.deepEqual(calls.map((call) => call.args.repair), [firstRepair, false]);
      assert.equal((await readBanner(page)).hidden, true);
      await close();
    });
  }

  test("repair from the dialog closes it and verifies the whole client", async () => {
    const { page, bridge, close } = await bootedAt("ready");
    await click(page, "#more-options");
    await click(page, "#repair");
    assert.equal(await dialogOpen(page), false);
    assert.deepEqual(await bridge.calls("update_client"), [{ command: "update_client", args: { clientDir: FOLDER, repair: true } }]);
    assert.equal((await readDock(page)).status, "Vérification complète du client…");
    await close();
  });

  test("the settings cannot be opened while busy", async () => {
    const { page, bridge, close } = await bootedAt("update_available");
    await click(page, "#primary-action");
    await page.evaluate(() => document.getElementById("settings").click());
    assert.equal(await dialogOpen(page), false);
    await bridge.answer("update_client", { version: "1", changed_files: 1 });
    await close();
  });
});

describe("playing", () => {
  test("launch, game-started, game-exited, then the launcher check and a forced status", async () => {
    const { page, bridge, close } = await bootedAt("ready");
    await click(page, "#primary-action");
    assert.deepEqual(await bridge.calls("launch_game"), [{ command: "launch_game", args: { clientDir: FOLDER } }]);
    await bridge.emit("game-started");
    assert.equal((await readDock(page)).status, "Jeu lancé");
    await bridge.emit("game-exited");
    assert.equal((await readDock(page)).disabled.settings, false);
    await bridge.answer("check_launcher_update", null);
    await bridge.answer("client_status", status("ready"));
    await bridge.answer("launch_game", null);
    const dock = await readDock(page);
    assert.equal(dock.status, "Prêt à jouer");
    assert.equal(dock.disabled.primary, false);
    assert.deepEqual(
      await bridge.commandNames(),
      ["launcher_news", "check_launcher_update", "client_status", "launch_game", "check_launcher_update", "client_status"],
    );
    await close();
  });

  test("a launcher update found after the game is installed instead of the status", async () => {
    const { page, bridge, close } = await bootedAt("ready");
    await click(page, "#primary-action");
    await bridge.answer("launch_game", null);
    await bridge.emit("game-exited");
    await bridge.answer("check_launcher_update", { current_version: "0.3.3", version: "0.4.0", notes: null });
    await bridge.waitForCall("install_launcher_update");
    assert.equal((await bridge.calls("client_status")).length, 1);
    assert.equal((await readDock(page)).status, "Installation du launcher 0.4.0");
    await close();
  });

  test("a launch refused with update_required retries with the update", async () => {
    const { page, bridge, close } = await bootedAt("ready");
    await click(page, "#primary-action");
    await bridge.fail("launch_game", {
      code: "update_required",
      detail: "Mise à jour obligatoire avant de jouer.",
      message: "Une nouvelle mise à jour est obligatoire avant de jouer.",
      retryable: true,
    });
    assert.equal((await readDock(page)).button, "Réessayer");
    await click(page, "#primary-action");
    assert.deepEqual(await bridge.calls("update_client"), [{ command: "update_client", args: { clientDir: FOLDER, repair: false } }]);
    await close();
  });

  test("a failed launch that can be retried launches again", async () => {
    const { page, bridge, close } = await bootedAt("ready");
    await click(page, "#primary-action");
    await bridge.fail("launch_game", { code: "client_running", detail: "(os error 32)", message: "Ferme le jeu, puis relance la mise à jour.", retryable: true });
    await click(page, "#primary-action");
    assert.equal((await bridge.calls("launch_game")).length, 2);
    await close();
  });
});

describe("error records", () => {
  const GENERIC = "Le launcher a rencontré une erreur.";
  const CASES = [
    {
      name: "an error record is taken as it is",
      error: { code: "permission", detail: "Accès refusé. (os error 5)", message: "Le launcher ne peut pas écrire dans ce dossier.", retryable: false },
      shown: ["Le launcher ne peut pas écrire dans ce dossier.", "Accès refusé. (os error 5)", "Paramètres"],
    },
    {
      name: "a record with an empty detail shows its message as detail",
      error: { code: "unknown", detail: "", message: "Une erreur.", retryable: true },
      shown: ["Une erreur.", "Une erreur.", "Réessayer"],
    },
    {
      name: "a JSON text of a record is parsed",
      error: JSON.stringify({ code: "corrupt_download", detail: "SHA-256 incorrect pour Data/a.mpq.", message: "Le fichier téléchargé est corrompu et doit être repris.", retryable: true }),
      shown: ["Le fichier téléchargé est corrompu et doit être repris.", "SHA-256 incorrect pour Data/a.mpq.", "Réessayer"],
    },
    {
      name: "a plain-text refusal of the shell",
      error: "invalid args `clientDir` for command `client_status`: command client_status missing required key clientDir",
      shown: [GENERIC, "invalid args `clientDir` for command `client_status`: command client_status missing required key clientDir", "Paramètres"],
    },
    {
      name: "a JSON text that is no record",
      error: "[1, 2]",
      shown: [GENERIC, "[1, 2]", "Paramètres"],
    },
    {
      name: "a number",
      error: 42,
      shown: [GENERIC, "42", "Paramètres"],
    },
    {
      name: "an object without a message",
      error: { code: "network", message: "" },
      shown: [GENERIC, "[object Object]", "Paramètres"],
    },
  ];

  for (const { name, error, shown } of CASES) {
    test(name, async () => {
      const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
      await bridge.answer("check_launcher_update", null);
      await bridge.fail("client_status", error);
      const banner = await readBanner(page);
      assert.deepEqual([banner.message, banner.detail, (await readDock(page)).button], shown);
      assert.equal(banner.hidden, false);
      await close();
    });
  }

  test("an error that cannot be retried opens the settings from the main button", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.answer("check_launcher_update", null);
    await bridge.fail("client_status", "Command client_status not found");
    await click(page, "#primary-action");
    assert.equal(await dialogOpen(page), true);
    await close();
  });

  for (const [code, service] of [
    ["network", { className: "service-status offline", label: "Service de mise à jour indisponible" }],
    ["security", { className: "service-status offline", label: "Vérification de sécurité échouée" }],
    ["disk_full", { className: "service-status checking", label: "Recherche de mise à jour…" }],
  ]) {
    test(`code ${code} sets the service indicator accordingly`, async () => {
      const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
      await bridge.answer("check_launcher_update", null);
      await bridge.fail("client_status", { code, detail: "d", message: "m", retryable: false });
      assert.deepEqual(await readService(page), service);
      await close();
    });
  }
});
