// Links of the page: those of the product's site open in the system browser (here a fake one that records what it
// is given) while the page stays; any other address opens nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { WAIT, invoke, useLauncher } from "./support/launcher.mjs";

const launcher = useLauncher();

const addLink = (driver, href, target) =>
  driver.executeScript(
    `const a = document.createElement("a");
     a.href = arguments[0]; a.target = arguments[1]; a.id = "probe-link"; a.textContent = "probe";
     a.style = "position:fixed;left:600px;top:300px;z-index:9999;padding:20px;background:#fff";
     document.getElementById("probe-link")?.remove();
     document.body.append(a);`,
    href,
    target,
  );

test("a _blank link to the site reaches the system browser, another site opens nothing, the page stays", async () => {
  const { driver } = launcher;
  const refused = [
    "https://evil.test/",
    "https://quorvane.example.evil.test/",
    "https://quorvane.example@evil.test/",
    "http://quorvane.example/register",
  ];
  for (const href of refused) {
    await addLink(driver, href, "_blank");
    await driver.findElement(By.id("probe-link")).click();
  }
  // Asked directly, the opener gives the refusal.
  assert.deepEqual(await invoke(driver, "shell:opener.open_url", { url: "https://quorvane.example.evil.test/" }), {
    rejected: "Command shell:opener.open_url not allowed by ACL",
  });

  // The page's own link, after every refused one: once it has opened, nothing else did before it.
  await driver.findElement(By.css("a.account-link")).click();
  await driver.wait(async () => (await launcher.browserOpened()).length > 0, WAIT);
  assert.deepEqual(await launcher.browserOpened(), ["https://quorvane.example/register"]);

  assert.equal(await driver.getCurrentUrl(), "quorvane://launcher/index.html");
  assert.equal((await driver.getAllWindowHandles()).length, 1);
});

test("a link without _blank does not leave the page", async () => {
  const { driver } = launcher;
  await addLink(driver, "https://quorvane.example/fr/news", "");
  await driver.findElement(By.id("probe-link")).click();
  // Another round trip through the bridge: by its answer the click has long been handled.
  await invoke(driver, "shell:event.listen", { event: "game-started", id: 999 });
  assert.equal(await driver.getCurrentUrl(), "quorvane://launcher/index.html");
  assert.equal(
    await driver.executeScript("return document.getElementById('client-status').textContent"),
    "Choisis un dossier d’installation",
  );
});
