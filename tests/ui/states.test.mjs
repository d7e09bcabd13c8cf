// The nine page states: every text of the action dock and which controls are disabled, each reached the way
// the player reaches it.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { bootWith, click, readDock, usePageHarness, WITH_FOLDER } from "./support/harness.mjs";

const openPage = usePageHarness();

const LOCAL = "2026.8.24.1";
const REMOTE = "2026.8.28.1";
const status = (state, local_version, remote_version) => ({
  state,
  can_launch: state === "ready",
  local_version,
  remote_version,
});

const IDLE = { primary: false, repair: false, choose: false, settings: false, moreOptions: false };
const BUSY = { primary: true, repair: true, choose: true, settings: true, moreOptions: true };

const CASES = [
  {
    name: "checking, first status request of a stored folder",
    storage: WITH_FOLDER,
    reach: (bridge) => bridge.answer("check_launcher_update", null),
    dock: ["CLIENT DE JEU", "Recherche des mises à jour…", "Vérification de la version", "Connexion au service", 0, "Vérification…"],
    disabled: { ...IDLE, primary: true },
  },
  {
    name: "checking keeps the local version on screen",
    storage: WITH_FOLDER,
    reach: async (bridge, page) => {
      await bootWith(bridge, status("ready", LOCAL, LOCAL));
      await page.clock.fastForward(30_000);
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    },
    dock: ["CLIENT DE JEU", "Recherche des mises à jour…", `Version ${LOCAL}`, "Connexion au service", 0, "Vérification…"],
    disabled: { ...IDLE, primary: true },
  },
  {
    name: "install_required without a folder",
    reach: (bridge) => bootWith(bridge),
    dock: ["CLIENT DE JEU", "Choisis un dossier d’installation", "Version non installée", "Installation complète", 0, "Installer"],
    disabled: { ...IDLE, repair: true },
  },
  {
    name: "install_required with a folder and a remote version",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("install_required", null, REMOTE)),
    dock: ["CLIENT DE JEU", "Client prêt à être installé", `Version disponible ${REMOTE}`, "Installation complète", 0, "Installer"],
    disabled: IDLE,
  },
  {
    name: "install_required with a folder and no remote version",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("install_required", null, null)),
    dock: ["CLIENT DE JEU", "Client prêt à être installé", "Version non installée", "Installation complète", 0, "Installer"],
    disabled: IDLE,
  },
  {
    name: "update_available with both versions",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("update_available", LOCAL, REMOTE)),
    dock: ["CLIENT DE JEU", "Mise à jour disponible", `Version ${LOCAL} → ${REMOTE}`, "Prêt à télécharger", 0, "Mettre à jour"],
    disabled: IDLE,
  },
  {
    name: "update_available with the remote version only",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("update_available", null, REMOTE)),
    dock: ["CLIENT DE JEU", "Mise à jour disponible", `Version ${REMOTE}`, "Prêt à télécharger", 0, "Mettre à jour"],
    disabled: IDLE,
  },
  {
    name: "update_available with no version",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("update_available", "", null)),
    dock: ["CLIENT DE JEU", "Mise à jour disponible", "Version distante", "Prêt à télécharger", 0, "Mettre à jour"],
    disabled: IDLE,
  },
  {
    name: "incomplete with a local version",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("incomplete", LOCAL, REMOTE)),
    dock: ["CLIENT DE JEU", "Mise à jour interrompue", `Version ${LOCAL}`, "La progression sera reprise", 0, "Reprendre"],
    disabled: IDLE,
  },
  {
    name: "incomplete without a local version",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("incomplete", null, REMOTE)),
    dock: ["CLIENT DE JEU", "Mise à jour interrompue", "Installation incomplète", "La progression sera reprise", 0, "Reprendre"],
    disabled: IDLE,
  },
  {
    name: "ready shows the remote version first",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("ready", LOCAL, REMOTE)),
    dock: ["CLIENT DE JEU", "Prêt à jouer", `Version ${REMOTE}`, "Client à jour", 100, "Jouer"],
    disabled: IDLE,
  },
  {
    name: "ready with the local version only",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("ready", LOCAL, null)),
    dock: ["CLIENT DE JEU", "Prêt à jouer", `Version ${LOCAL}`, "Client à jour", 100, "Jouer"],
    disabled: IDLE,
  },
  {
    name: "ready with no version",
    storage: WITH_FOLDER,
    reach: (bridge) => bootWith(bridge, status("ready", null, null)),
    dock: ["CLIENT DE JEU", "Prêt à jouer", "Version installée", "Client à jour", 100, "Jouer"],
    disabled: IDLE,
  },
  {
    name: "updating towards a known version",
    storage: WITH_FOLDER,
    reach: async (bridge, page) => {
      await bootWith(bridge, status("update_available", LOCAL, REMOTE));
      await click(page, "#primary-action");
    },
    dock: ["MISE À JOUR EN COURS", "Recherche des fichiers à installer…", `Installation de la version ${REMOTE}`, "Préparation…", 0, "Mise à jour…"],
    disabled: BUSY,
  },
  {
    name: "updating without a remote version",
    storage: WITH_FOLDER,
    reach: async (bridge, page) => {
      await bootWith(bridge, status("install_required", null, null));
      await click(page, "#primary-action");
    },
    dock: ["MISE À JOUR EN COURS", "Recherche des fichiers à installer…", "Vérification des fichiers", "Préparation…", 0, "Mise à jour…"],
    disabled: BUSY,
  },
  {
    name: "game_running",
    storage: WITH_FOLDER,
    reach: async (bridge, page) => {
      await bootWith(bridge, status("ready", LOCAL, REMOTE));
      await click(page, "#primary-action");
    },
    dock: ["CLIENT DE JEU", "Jeu lancé", `Version ${REMOTE}`, "Quorvane est en cours d’exécution", 100, "En jeu"],
    disabled: BUSY,
  },
  {
    name: "launcher_updating",
    storage: WITH_FOLDER,
    reach: (bridge) => bridge.answer("check_launcher_update", { current_version: "0.3.3", version: "0.4.0", notes: null }),
    dock: ["MISE À JOUR DU LAUNCHER", "Installation du launcher 0.4.0", "0.3.3 → 0.4.0", "Téléchargement de la nouvelle version…", 0, "Mise à jour…"],
    disabled: BUSY,
  },
  {
    name: "error that can be retried",
    storage: WITH_FOLDER,
    reach: async (bridge) => {
      await bridge.answer("check_launcher_update", null);
      await bridge.fail("client_status", {
        code: "network",
        detail: "Connexion interrompue : délai dépassé",
        message: "Connexion au serveur de mise à jour interrompue.",
        retryable: true,
      });
    },
    dock: ["ACTION REQUISE", "Connexion au serveur de mise à jour interrompue.", "La progression locale est conservée", "Tu peux réessayer", 0, "Réessayer"],
    disabled: IDLE,
  },
  {
    name: "security error",
    storage: WITH_FOLDER,
    reach: async (bridge) => {
      await bridge.answer("check_launcher_update", null);
      await bridge.fail("client_status", {
        code: "security",
        detail: "Signature du document invalide.",
        message: "La mise à jour n’a pas pu être authentifiée.",
        retryable: false,
      });
    },
    dock: ["ACTION REQUISE", "La mise à jour n’a pas pu être authentifiée.", "Installation protégée", "Consulte les détails", 0, "Paramètres"],
    disabled: IDLE,
  },
];

describe("page states", () => {
  for (const { name, storage, reach, dock, disabled } of CASES) {
    test(name, async () => {
      const { page, bridge, close } = await openPage({ storage });
      await reach(bridge, page);
      const shown = await readDock(page);
      const [kicker, statusLine, version, detail, bar, button] = dock;
      assert.deepEqual(
        { kicker: shown.kicker, status: shown.status, version: shown.version, detail: shown.detail, bar: shown.bar, button: shown.button, speed: shown.speed },
        { kicker, status: statusLine, version, detail, bar, button, speed: "" },
      );
      assert.deepEqual(shown.disabled, disabled);
      await close();
    });
  }
});
