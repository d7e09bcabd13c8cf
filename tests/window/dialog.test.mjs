// The folder choice through GTK's own dialog (no portal under Xvfb), driven with xdotool: a chosen folder comes
// back to the page, a cancel changes nothing, and calls made while the dialog is open wait until it closes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { By } from "selenium-webdriver";
import { WAIT, exec, invoke, screenshot, useLauncher, windowsTitled } from "./support/launcher.mjs";

const DIALOG_TITLE = "Choisir le dossier du client VELK";

const launcher = useLauncher();

// Opens the dialog the way the player does: settings, then the folder button. The page's call stays unanswered
// until the dialog closes, so nothing here waits for it.
async function openDialog(driver) {
  await driver.findElement(By.id("settings")).click();
  await driver.findElement(By.id("choose")).click();
  const { stdout } = await exec("xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${DIALOG_TITLE}$`]);
  const dialog = stdout.split("\n")[0];
  // No window manager: focus it directly.
  await exec("xdotool", ["windowfocus", "--sync", dialog]);
  return dialog;
}

const key = (...keys) => exec("xdotool", ["key", "--clearmodifiers", ...keys]);
const folderField = (driver) => driver.executeScript("return document.getElementById('client-path').value");
const dialogGone = async () => (await windowsTitled(DIALOG_TITLE)).length === 0;

test("a chosen folder comes back as its path; a call made meanwhile is answered after it", async () => {
  const { driver } = launcher;
  const folder = path.join(launcher.home, "Jeux Quorvane");
  await mkdir(folder);
  await openDialog(driver);

  await driver.executeScript(`window.__late = [];
    window.quorvaneBridge.invoke("late_call", {}).catch((error) =>
      window.__late.push({ error, folderAtAnswer: document.getElementById("client-path").value }));`);
  // It opens in the Recent view, where a typed path does nothing.
  await key("alt+Home");
  await key("ctrl+l");
  await key("ctrl+a");
  await exec("xdotool", ["type", "--delay", "20", folder]);
  // The dialog has taken all of that through its own loop; the call is still waiting.
  assert.deepEqual(await driver.executeScript("return window.__late"), []);
  await key("Return");

  await driver.wait(async () => (await folderField(driver)) === folder, WAIT);
  await driver.wait(async () => (await driver.executeScript("return window.__late.length")) === 1, WAIT);
  assert.deepEqual(await driver.executeScript("return window.__late"), [
    { error: "Command late_call not found", folderAtAnswer: folder },
  ]);
  assert.equal(await driver.executeScript("return localStorage.getItem('velk-client-dir')"), folder);
  await screenshot(driver, "folder-chosen");
});

test("a cancelled dialog answers nothing chosen and the page keeps its folder", async () => {
  const { driver } = launcher;
  const before = await folderField(driver);
  await openDialog(driver);
  await key("Escape");
  await driver.wait(dialogGone, WAIT);
  // Answered in order after the dialog's reply: by then the page has handled the cancel.
  assert.deepEqual(await invoke(driver, "late_call"), { rejected: "Command late_call not found" });
  assert.equal(await folderField(driver), before);
  assert.equal(await driver.executeScript("return localStorage.getItem('velk-client-dir')"), before);
});
