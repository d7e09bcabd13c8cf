// Layout at the window's start size and at its minimum: everything in view without scrolling. Screenshots go
// to the build folder for a person to look at.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { bootWith, click, readBanner, SCREENSHOT_DIR, usePageHarness, WITH_FOLDER } from "./support/harness.mjs";

const openPage = usePageHarness();

const SIZES = [
  { width: 1280, height: 800, topbar: 70, dock: 126, summariesShown: true },
  { width: 960, height: 680, topbar: 62, dock: 116, summariesShown: false },
];

function measure(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const rect = document.querySelector(selector).getBoundingClientRect();
      return { top: rect.top, bottom: rect.bottom, left: rect.left, right: rect.right, height: rect.height, width: rect.width };
    };
    const root = document.documentElement;
    return {
      scroll: { width: root.scrollWidth, height: root.scrollHeight },
      viewport: { width: window.innerWidth, height: window.innerHeight },
      bodyScroll: { width: document.body.scrollWidth, height: document.body.scrollHeight },
      topbar: box(".topbar"),
      hero: box(".hero"),
      heroCopy: box(".hero-copy"),
      grid: box("#news-grid"),
      dock: box(".action-dock"),
      topbarItems: [".brand", ".nav", ".account-link", "#service-status", "#settings"].map(box),
      dockItems: [".update-state", ".transfer-state", ".primary-actions"].map(box),
      summariesShown: [...document.querySelectorAll(".news-summary")].map((p) => getComputedStyle(p).display !== "none"),
    };
  });
}

describe("layout", () => {
  for (const size of SIZES) {
    test(`${size.width} × ${size.height} shows every part without scrolling`, async () => {
      const { page, bridge, close } = await openPage({ viewport: { width: size.width, height: size.height }, storage: WITH_FOLDER });
      await bootWith(bridge, { state: "update_available", can_launch: false, local_version: "2026.8.24.1", remote_version: "2026.8.28.1" });
      const m = await measure(page);
      assert.deepEqual(m.scroll, m.viewport);
      assert.deepEqual(m.bodyScroll, m.viewport);
      assert.equal(m.topbar.height, size.topbar);
      assert.equal(m.dock.height, size.dock);
      assert.equal(m.dock.bottom, size.height);
      assert.ok(m.topbar.bottom <= m.hero.top && m.hero.bottom <= m.grid.top && m.grid.bottom <= m.dock.top, "top bar, hero, news, dock in order");
      assert.ok(m.heroCopy.bottom <= m.grid.top, "the hero's text stays above the news");
      assert.ok(m.grid.height > 80, "the news grid is in view");
      for (const item of [...m.topbarItems, ...m.dockItems]) {
        assert.ok(item.left >= 0 && item.right <= size.width && item.width > 0, `in view: ${JSON.stringify(item)}`);
      }
      assert.deepEqual(m.summariesShown, Array(3).fill(size.summariesShown));
      await mkdir(SCREENSHOT_DIR, { recursive: true });
      await page.screenshot({ path: path.join(SCREENSHOT_DIR, `page-${size.width}x${size.height}.png`), animations: "disabled" });
      await close();
    });
  }

  test("a long status text ends in an ellipsis on one line", async () => {
    const { page, bridge, close } = await openPage({ viewport: { width: 960, height: 680 }, storage: WITH_FOLDER });
    await bootWith(bridge, { state: "update_available", can_launch: false, local_version: "1", remote_version: "2" });
    const oneLine = await page.evaluate(() => document.getElementById("client-status").getBoundingClientRect().height);
    await click(page, "#primary-action");
    const message = `Téléchargement de ${"Data/frFR/patch-frFR-4.MPQ/".repeat(8)}`;
    await bridge.emit("launcher-progress", { message, items_done: 0, items_total: 1, bytes_done: 1, bytes_total: 10 });
    const status = await page.evaluate(() => {
      const element = document.getElementById("client-status");
      const style = getComputedStyle(element);
      return {
        text: element.textContent,
        height: element.getBoundingClientRect().height,
        overflowing: element.scrollWidth > element.clientWidth,
        textOverflow: style.textOverflow,
        whiteSpace: style.whiteSpace,
      };
    });
    assert.deepEqual(status, { text: message, height: oneLine, overflowing: true, textOverflow: "ellipsis", whiteSpace: "nowrap" });
    assert.deepEqual((await measure(page)).scroll, { width: 960, height: 680 });
    await close();
  });

  test("the error banner floats above the dock's right end", async () => {
    const { page, bridge, close } = await openPage({ storage: WITH_FOLDER });
    await bridge.answer("check_launcher_update", null);
    await bridge.fail("client_status", {
      code: "permission",
      detail: Array.from({ length: 12 }, (_, i) => `Ligne ${i + 1} : Accès refusé. (os error 5)`).join("\n"),
      message: "Le launcher ne peut pas écrire dans ce dossier.",
      retryable: false,
    });
    await page.click(".error-banner summary");
    const placement = await page.evaluate(() => {
      const banner = document.getElementById("error-banner").getBoundingClientRect();
      const dock = document.querySelector(".action-dock").getBoundingClientRect();
      const detail = document.getElementById("error-detail");
      return {
        gapAboveDock: dock.top - banner.bottom,
        fromRight: dock.right - banner.right,
        detailHeight: detail.getBoundingClientRect().height,
        detailScrolls: detail.scrollHeight > detail.clientHeight,
      };
    });
    assert.deepEqual(placement, { gapAboveDock: 10, fromRight: 28, detailHeight: 72, detailScrolls: true });
    assert.equal((await readBanner(page)).hidden, false);
    await mkdir(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, "error-1280x800.png"), animations: "disabled" });
    await close();
  });

  test("the settings dialog at the minimum size", async () => {
    const { page, bridge, close } = await openPage({ viewport: { width: 960, height: 680 }, storage: WITH_FOLDER });
    await bootWith(bridge, { state: "ready", can_launch: true, local_version: "1", remote_version: "1" });
    await click(page, "#settings");
    const dialog = await page.evaluate(() => document.getElementById("settings-dialog").getBoundingClientRect().width);
    assert.equal(dialog, 640);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.getElementById("settings-dialog").open), false);
    await click(page, "#settings");
    await mkdir(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, "settings-960x680.png"), animations: "disabled" });
    await close();
  });

  test("the skip link comes first and shows only while focused", async () => {
    const { page, close } = await openPage();
    const skipBottom = () => page.evaluate(() => document.querySelector(".skip-link").getBoundingClientRect().bottom);
    assert.ok((await skipBottom()) <= 0, "out of view at rest");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.className), "skip-link");
    assert.equal(await page.evaluate(() => document.querySelector(".skip-link").getBoundingClientRect().top), 8);
    await close();
  });

  test("the navigation marks the section it scrolls to", async () => {
    const { page, close } = await openPage();
    const active = () => page.evaluate(() => [...document.querySelectorAll(".nav-link.active")].map((b) => b.dataset.scroll));
    await click(page, ".nav-link[data-scroll=news]");
    assert.deepEqual(await active(), ["news"]);
    await click(page, ".brand");
    assert.deepEqual(await active(), ["home"]);
    await close();
  });

  test("with reduced motion the service dot does not pulse", async () => {
    const { page, close } = await openPage({ reducedMotion: "reduce" });
    const animation = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector(".status-dot"));
      return [style.animationDuration, style.animationIterationCount];
    });
    assert.deepEqual(animation, ["1e-05s", "1"]);
    await close();
  });
});
