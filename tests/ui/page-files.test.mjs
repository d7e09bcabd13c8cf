// The page files themselves: their fixed French texts, no inline code, the policy at work, links that stay on
// the product's site, and the images and icon in the forms the shell and the installer expect.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { usePageHarness } from "./support/harness.mjs";
import { CONTENT_SECURITY_POLICY, UI_ROOT } from "./support/server.mjs";

const openPage = usePageHarness();
const ICONS = fileURLToPath(new URL("../../icons/", import.meta.url));
const SITE_BASE = "https://quorvane.example";

const html = await readFile(`${UI_ROOT}index.html`, "utf8");
const script = await readFile(`${UI_ROOT}app.js`, "utf8");

// Written as the player must read them: typographic apostrophe, ellipsis character, a space before colons.
const FIXED_TEXTS = [
  "Aller au contenu", "Retour à l’accueil", "Navigation principale", "Accueil", "Notes de mise à jour",
  "Créer un compte", "Vérification des services…", "Ouvrir les paramètres", "Paramètres", "Lire les chroniques",
  "La mise à jour a échoué.", "Détails techniques", "CLIENT DE JEU", "Sélectionne un dossier d’installation",
  "Version non installée", "Progression", "Prêt", "Installer", "Options du client", "•••", "PARAMÈTRES",
  "Installation du client", "Fermer", "×", "Dossier du client", "Choisir un dossier vide ou un client existant",
  "Choisir", "Les paramètres, captures d’écran, addons et fichiers personnels sont conservés.", "Vérifier et réparer",
  "COMPTE", "Un seul compte relie le site et le jeu", "Utilise les mêmes identifiants sur le site et dans le jeu.",
  "31 août 2026", "PROJET", "29 août 2026", "GAMEPLAY", "Cinq pings pour parler sans s’arrêter",
  "Cinq intentions tactiques, visibles dans le monde et sur la minimap.", "26 août 2026",
  "Recherche des mises à jour…", "Vérification de la version", "Connexion au service", "Vérification…",
  "Client prêt à être installé", "Choisis un dossier d’installation", "Version disponible ", "Installation complète",
  "Mise à jour disponible", "distante", "Prêt à télécharger", "Mettre à jour", "Mise à jour interrompue",
  "Installation incomplète", "La progression sera reprise", "Reprendre", "Prêt à jouer", "installée", "Client à jour",
  "Jouer", "MISE À JOUR EN COURS", "Préparation de la mise à jour…", "Installation de la version ",
  "Vérification des fichiers", "Préparation…", "Mise à jour…", "Jeu lancé", "Quorvane est en cours d’exécution",
  "En jeu", "MISE À JOUR DU LAUNCHER", "Installation du launcher ", " → ", "Téléchargement de la nouvelle version…",
  "ACTION REQUISE", "Installation protégée", "La progression locale est conservée", "Tu peux réessayer",
  "Consulte les détails", "Réessayer", "Dossier d’installation à choisir", "Recherche de mise à jour…",
  "Mises à jour en ligne", "Le launcher a rencontré une erreur.", "Service de mise à jour indisponible",
  "Vérification de sécurité échouée", "Vérification complète du client…", "Recherche des fichiers à installer…",
  " fichier(s) installé(s)", "Le client est déjà à jour", "Terminé", "Vérification du launcher…",
  "Le launcher redémarrera automatiquement", "Téléchargement", "Connexion interrompue",
  "La progression téléchargée est conservée", "Vérification locale", "Installation et redémarrage…",
  "Ne ferme pas le launcher", " s restantes", " min restantes", " h ", "velk-launcher-news", "velk-client-dir",
  "(prefers-reduced-motion: reduce)", "C:\\\\Games\\\\Quorvane", "2026.8.24.1", "2026.8.28.1",
];

describe("page files", () => {
  test("every fixed text appears exactly", () => {
    const missing = FIXED_TEXTS.filter((text) => !html.includes(text) && !script.includes(text));
    assert.deepEqual(missing, []);
    const scriptTexts = [...script.matchAll(/"[^"\n]*"|`[^`\n]*`/gu)].map(([literal]) => literal);
    const straight = [html, ...scriptTexts].filter((text) => /\p{L}'\p{L}/u.test(text));
    assert.deepEqual(straight, [], "a straight apostrophe inside a French word");
  });

  test("the markup holds no inline script, style or handler", () => {
    assert.doesNotMatch(html, /<style|\sstyle=|\son[a-z]+=/iu);
    const scripts = [...html.matchAll(/<script\b[^>]*>/giu)].map(([tag]) => tag);
    assert.deepEqual(scripts, ['<script src="app.js" defer>']);
  });

  test("every link that leaves the page opens the product's site in the system browser", () => {
    const links = [...html.matchAll(/<a\b[^>]*>/giu)].map(([tag]) => tag).filter((tag) => !tag.includes('href="#'));
    assert.equal(links.length, 5);
    for (const link of links) {
      assert.match(link, new RegExp(`href="${SITE_BASE}/`, "u"));
      assert.match(link, /target="_blank"/u);
      assert.match(link, /rel="noreferrer"/u);
    }
    assert.match(script, new RegExp(`const SITE_BASE = "${SITE_BASE}";`, "u"));
  });

  test("the policy is sent and blocks inline script", async () => {
    const { page, response, close } = await openPage();
    assert.equal(response.headers()["content-security-policy"], CONTENT_SECURITY_POLICY);
    const ran = await page.evaluate(() => {
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true";
      document.body.append(inline);
      return window.__inlineRan === true;
    });
    assert.equal(ran, false);
    // The violation report is a task of its own; wait (in real time) until the page has seen it.
    let refused = [];
    for (let tries = 0; refused.length === 0 && tries < 200; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 10));
      refused = await page.evaluate(() => window.__violations.splice(0));
    }
    assert.deepEqual(refused, ["script-src-elem inline"]);
    await close();
  });
});

// Reads what a PNG's header says: size and colour type (2 = RGB, 6 = RGBA).
function pngHeader(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], "a PNG signature");
  assert.equal(bytes.toString("latin1", 12, 16), "IHDR");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), bitDepth: bytes[24], colourType: bytes[25] };
}

describe("images", () => {
  for (const [file, expected] of [
    [`${UI_ROOT}assets/velk-logo.png`, { width: 500, height: 234, bitDepth: 8, colourType: 6 }],
    [`${UI_ROOT}assets/velk-background.png`, { width: 1774, height: 887, bitDepth: 8, colourType: 2 }],
    [`${ICONS}icon.png`, { width: 256, height: 256, bitDepth: 8, colourType: 6 }],
  ]) {
    test(file.slice(file.lastIndexOf("/") + 1), async () => {
      assert.deepEqual(pngHeader(await readFile(file)), expected);
    });
  }

  test("icon.ico holds the six sizes", async () => {
    const bytes = await readFile(`${ICONS}icon.ico`);
    assert.deepEqual([bytes.readUInt16LE(0), bytes.readUInt16LE(2)], [0, 1], "an icon directory");
    const count = bytes.readUInt16LE(4);
    const sizes = [];
    for (let i = 0; i < count; i += 1) {
      const entry = 6 + i * 16;
      const width = bytes[entry] || 256;
      const height = bytes[entry + 1] || 256;
      const [size, offset] = [bytes.readUInt32LE(entry + 8), bytes.readUInt32LE(entry + 12)];
      assert.equal(width, height);
      assert.ok(offset + size <= bytes.length, "the image lies inside the file");
      sizes.push(width);
    }
    assert.deepEqual(sizes.sort((a, b) => a - b), [16, 24, 32, 48, 64, 256]);
  });
});
