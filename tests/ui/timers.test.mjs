// The automatic checks: the 10-minute timer and the 30-second throttle on focus and visibility, on a fake clock.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { bootWith, click, readDock, usePageHarness, WITH_FOLDER } from "./support/harness.mjs";

const openPage = usePageHarness();

const READY = { state: "ready", can_launch: true, local_version: "1", remote_version: "1" };
const TEN_MINUTES = 10 * 60 * 1000;

const focusWindow = (page) => page.evaluate(() => window.dispatchEvent(new Event("focus")));
const setVisibility = (page, state) =>
  page.evaluate((value) => {
    Object.defineProperty(document, "visibilityState", { value, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, state);

const TRIGGERS = [
  { name: "focus", trigger: focusWindow },
  {
    name: "visibility",
    trigger: async (page) => {
      await setVisibility(page, "hidden");
      await setVisibility(page, "visible");
    },
  },
];

describe("30-second throttle", () => {
  for (const { name, trigger } of TRIGGERS) {
    test(`on ${name}: one status request per 30 s, counted from the start of the last one`, async () => {
      const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
      await bootWith(bridge, READY);
      const statusCalls = async () => (await bridge.calls("client_status")).length;

      await trigger(page);
      assert.equal(await statusCalls(), 1, "the forced request at start counts");

      await page.clock.fastForward(30_000);
      await trigger(page);
      assert.equal(await statusCalls(), 2, "30 s after the start of the last request");
      await bridge.answer("client_status", READY);

      await page.clock.fastForward(29_999);
      await trigger(page);
      assert.equal(await statusCalls(), 2, "less than 30 s after the last request began");
      await page.clock.fastForward(1);
      await trigger(page);
      assert.equal(await statusCalls(), 3);

      await page.clock.fastForward(30_000);
      await trigger(page);
      assert.equal(await statusCalls(), 3, "never while one is out");
      await close();
    });
  }

  test("a page being hidden asks for nothing", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bootWith(bridge, READY);
    await page.clock.fastForward(60_000);
    await setVisibility(page, "hidden");
    assert.equal((await bridge.calls("client_status")).length, 1);
    await close();
  });
});

describe("10-minute timer", () => {
  test("checks the launcher, then the status, and never asks for the news again", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bootWith(bridge, READY);
    await page.clock.runFor(TEN_MINUTES - 1);
    assert.equal((await bridge.calls("check_launcher_update")).length, 1);
    await page.clock.runFor(1);
    await bridge.answer("check_launcher_update", null);
    await bridge.answer("client_status", READY);
    await page.clock.runFor(TEN_MINUTES);
    await bridge.answer("check_launcher_update", null);
    await bridge.answer("client_status", READY);
    await focusWindow(page);
    assert.deepEqual(await bridge.commandNames(), [
      "launcher_news", "check_launcher_update", "client_status",
      "check_launcher_update", "client_status",
      "check_launcher_update", "client_status",
    ]);
    await close();
  });

  test("does nothing while an update runs", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bootWith(bridge, { ...READY, state: "update_available" });
    await click(page, "#primary-action");
    await page.clock.runFor(TEN_MINUTES);
    await focusWindow(page);
    assert.deepEqual(await bridge.commandNames(), ["launcher_news", "check_launcher_update", "client_status", "update_client"]);
    await close();
  });

  test("installs a launcher update it finds instead of asking for the status", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bootWith(bridge, READY);
    await page.clock.runFor(TEN_MINUTES);
    await bridge.answer("check_launcher_update", { current_version: "0.3.3", version: "0.4.0", notes: null });
    await bridge.waitForCall("install_launcher_update");
    assert.equal((await bridge.calls("client_status")).length, 1);
    assert.equal((await readDock(page)).kicker, "MISE À JOUR DU LAUNCHER");
    await close();
  });
});
