// The window as the system sees it, the page booting through the real bridge, and the refusals of calls the page
// may not make.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { BINARY, exec, invoke, screenshot, useLauncher, waitForBoot, windowsTitled } from "./support/launcher.mjs";

const launcher = useLauncher();

async function xprop(window, ...args) {
  return (await exec("xprop", ["-len", "1000000", "-id", window, ...args], { maxBuffer: 64 << 20 })).stdout;
}

test("one window titled Quorvane, 1280 × 800, centred, at least 960 × 680, with the 256 × 256 icon", async () => {
  const windows = await windowsTitled("Quorvane");
  assert.equal(windows.length, 1);
  const [window] = windows;

  const info = (await exec("xwininfo", ["-id", window])).stdout;
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  const screen = (await exec("xwininfo", ["-root"])).stdout.match(/Width:\s+(\d+)[\s\S]*Height:\s+(\d+)/);
  assert.deepEqual([field("Width"), field("Height")], [1280, 800]);
  assert.deepEqual(
    [field("Absolute upper-left X"), field("Absolute upper-left Y")],
    [(Number(screen[1]) - 1280) / 2, (Number(screen[2]) - 800) / 2],
  );

  assert.match(await xprop(window, "WM_NORMAL_HINTS"), /program specified minimum size: 960 by 680/);
  // _NET_WM_ICON holds width, height, then the pixels of each size the window offers.
  const icon = (await xprop(window, "-notype", "32c", "_NET_WM_ICON"))
    .replace(/^[^=]*=\s*/, "").split(",").map(Number);
  assert.deepEqual(icon.slice(0, 2), [256, 256]);
  assert.equal(icon.length, 2 + 256 * 256);
  assert.ok(icon.some((pixel) => pixel >>> 24 === 0) && icon.some((pixel) => pixel >>> 24 === 255), "RGBA icon");
  await screenshot(launcher.driver, "window-boot");
});

test("the page booted through the bridge, which adds nothing else to its globals", async () => {
  const { driver } = launcher;
  assert.equal(await driver.getCurrentUrl(), "quorvane://launcher/index.html");
  const page = await driver.executeScript(`return {
    status: document.getElementById("client-status").textContent,
    folder: document.getElementById("client-path").value,
    bridge: Object.keys(window.quorvaneBridge),
    frozen: Object.isFrozen(window.quorvaneBridge),
    webkit: typeof window.webkit,
  };`);
  assert.deepEqual(page, {
    status: "Choisis un dossier d’installation",
    folder: "",
    bridge: ["invoke", "listen"],
    frozen: true,
    webkit: "undefined",
  });
});

test("names that are no command and shell operations the page may not use are refused with their texts", async () => {
  const { driver } = launcher;
  const cases = [
    ["launch_the_rockets", { rejected: "Command launch_the_rockets not found" }],
    ["Choose_client_dir", { rejected: "Command Choose_client_dir not found" }],
    ["client_status\u0000", { rejected: "Command client_status\u0000 not found" }],
    ["shell:window.close", { rejected: "Command shell:window.close not found" }],
    ["shell:dialog.open", { rejected: "Command shell:dialog.open not allowed by ACL" }],
    ["shell:updater.check", { rejected: "Command shell:updater.check not allowed by ACL" }],
    ["shell:event.emit", { rejected: "Command shell:event.emit not allowed by ACL" }],
    ["shell:opener.open_path", { rejected: "Command shell:opener.open_path not allowed by ACL" }],
  ];
  for (const [command, expected] of cases) {
    assert.deepEqual(await invoke(driver, command), expected, command);
  }
});

test("listen resolves once registered, and a registered listener can be ended", async () => {
  const { driver } = launcher;
  const outcome = await driver.executeAsyncScript(`const done = arguments[0];
    window.quorvaneBridge.listen("launcher-progress", () => {})
      .then((unlisten) => unlisten())
      .then((value) => done({ ended: value === undefined }), (error) => done({ error: String(error) }));`);
  assert.deepEqual(outcome, { ended: true });
});

test("a second start raises the running window instead of opening another", async () => {
  const second = spawn(BINARY, [], { env: launcher.env, stdio: "ignore" });
  const code = await new Promise((resolve) => second.once("exit", resolve));
  assert.equal(code, 0);
  assert.equal((await windowsTitled("Quorvane")).length, 1);
  await waitForBoot(launcher.driver);
});
