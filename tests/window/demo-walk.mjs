// Walks the launcher's main job through its real window against the demo publication, as scripts/run starts it:
// choose a folder in the dialog, install with progress on screen, play and see the game end, repair a damaged
// file, read the news. A screenshot of each step goes to DEMO_DIR; the first step that fails is named and ends
// the walk with status 1.
import { createHash } from "node:crypto";
import { mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { By } from "selenium-webdriver";
import { exec, screenshot, startLauncher, waitForBoot } from "./support/launcher.mjs";

const DEMO_DIR = process.env.DEMO_DIR;
const manifest = JSON.parse(await readFile(process.env.DEMO_MANIFEST, "utf8"));
const clientDir = path.join(DEMO_DIR, "Jeux Quorvane");
const DIALOG_TITLE = "Choisir le dossier du client VELK";
// The slowest step, the installation, waits a few seconds half-way on purpose.
const STEP_WAIT = 60000;

const byId = (driver, id) => driver.findElement(By.id(id));
const text = (driver, id) => driver.executeScript(`return document.getElementById('${id}').textContent`);
const button = (driver) => text(driver, "primary-action");
const key = (...keys) => exec("xdotool", ["key", "--clearmodifiers", ...keys]);
// What the demo's Wow.exe writes in its folder when it starts and when it ends.
const gameLog = () => readFile(path.join(clientDir, "partie-demo.log"), "utf8").catch(() => "");

async function waitForButton(driver, label) {
  await driver.wait(async () => (await button(driver)) === label, STEP_WAIT, `the main button never read "${label}"`);
}

// A manifest path found in the folder as the game finds it: each component by its exact spelling, else by the one
// entry that differs from it only in letter case (the manifest spells some folders in two ways).
async function foundAsTheGame(manifestPath) {
  let found = clientDir;
  for (const component of manifestPath.split("/")) {
    const names = await readdir(found);
    const others = names.filter((name) => name !== component && name.toUpperCase() === component.toUpperCase());
    if (!names.includes(component) && others.length !== 1) throw new Error(`${manifestPath} is not in the folder`);
    found = path.join(found, names.includes(component) ? component : others[0]);
  }
  return found;
}

// Every file of the manifest, with its size and digest.
async function checkFolderMatchesManifest() {
  for (const entry of manifest.files) {
    const bytes = await readFile(await foundAsTheGame(entry.path));
    const digest = createHash("sha256").update(bytes).digest("hex");
    if (bytes.length !== entry.size || digest !== entry.sha256) throw new Error(`${entry.path} differs from the manifest`);
  }
}

const steps = [
  [
    "start",
    async (driver) => {
      await waitForBoot(driver);
    },
  ],
  [
    "choose the folder",
    async (driver) => {
      await byId(driver, "settings").click();
      await byId(driver, "choose").click();
      const { stdout } = await exec("xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${DIALOG_TITLE}$`]);
      // No window manager: the dialog is focused directly. It opens in the Recent view, where a typed path does
      // nothing.
      await exec("xdotool", ["windowfocus", "--sync", stdout.split("\n")[0]]);
      await key("alt+Home");
      await key("ctrl+l");
      await key("ctrl+a");
      await exec("xdotool", ["type", "--delay", "20", clientDir]);
      await key("Return");
      await driver.wait(
        async () => (await driver.executeScript("return document.getElementById('client-path').value")) === clientDir,
        STEP_WAIT,
        "the page never showed the chosen folder",
      );
      await waitForButton(driver, "Installer");
    },
  ],
  [
    "install with progress",
    async (driver) => {
      await byId(driver, "primary-action").click();
      // The server holds the largest file half-way for a few seconds, well past a quarter of the whole.
      await driver.wait(
        async () =>
          /^\S+ \S+ \/ \S+ \S+$/.test(await text(driver, "progress-detail")) &&
          (await driver.executeScript("return document.getElementById('progress').value")) >= 25,
        STEP_WAIT,
        "no download progress was shown",
      );
    },
  ],
  [
    "installed",
    async (driver) => {
      await waitForButton(driver, "Jouer");
      await checkFolderMatchesManifest();
      const detail = await text(driver, "progress-detail");
      if (detail !== `${manifest.files.length} fichier(s) installé(s)`) throw new Error(`the page said "${detail}"`);
    },
  ],
  [
    "play",
    async (driver) => {
      await byId(driver, "primary-action").click();
      await waitForButton(driver, "En jeu");
      await driver.wait(async () => (await gameLog()).includes("la partie commence"), STEP_WAIT, "the game never started");
    },
  ],
  [
    "game ended",
    async (driver) => {
      await waitForButton(driver, "Jouer");
      if (!(await gameLog()).includes("fin de la partie")) throw new Error("the page came back before the game ended");
    },
  ],
  [
    "repair",
    async (driver) => {
      const damaged = manifest.files.find((entry) => entry.path.toLowerCase() === "data/patch-c.mpq");
      await writeFile(await foundAsTheGame(damaged.path), "damaged");
      await byId(driver, "settings").click();
      await byId(driver, "repair").click();
      await driver.wait(
        async () => (await text(driver, "progress-detail")) === "1 fichier(s) installé(s)",
        STEP_WAIT,
        "the repair did not reinstall the damaged file",
      );
      await checkFolderMatchesManifest();
    },
  ],
  [
    "news",
    async (driver) => {
      await driver.executeScript("document.getElementById('news').scrollIntoView({ block: 'start' })");
      const titles = await driver.executeScript(
        "return [...document.querySelectorAll('#news-grid h3')].map((title) => title.textContent)",
      );
      if (!titles.includes("Ouverture de la démo")) throw new Error(`the news shown were ${JSON.stringify(titles)}`);
    },
  ],
];

await rm(clientDir, { recursive: true, force: true });
await mkdir(clientDir, { recursive: true });
const launcher = await startLauncher();
let failed = null;
const begun = performance.now();
for (const [index, [name, run]] of steps.entries()) {
  const stepBegun = performance.now();
  try {
    await run(launcher.driver);
  } catch (error) {
    failed = name;
    console.error(`step "${name}" failed: ${error.message}`);
  }
  const file = `${String(index + 1).padStart(2, "0")}-${name.replaceAll(" ", "-")}`;
  await screenshot(launcher.driver, file);
  console.log(`${failed === name ? "FAILED" : "passed"} ${name} (${Math.round(performance.now() - stepBegun)} ms) ${file}.png`);
  if (failed) break;
}
console.log(`main job walked in ${Math.round(performance.now() - begun)} ms`);
await launcher.close();
process.exit(failed ? 1 : 0);
