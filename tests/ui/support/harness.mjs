// Starts the page server and Debian's Chromium once per test file and opens the page in a fresh context with a
// fake clock, an optional mock bridge and recorders for script errors and policy violations.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { MockBridge, settle } from "./mock-bridge.mjs";
import { startServer } from "./server.mjs";

const REPO_ROOT = fileURLToPath(new URL("../../../", import.meta.url));
export const SCREENSHOT_DIR = process.env.UI_SCREENSHOT_DIR ?? path.join(REPO_ROOT, "build", "ui-screenshots");

// A fixed start so that dates and throttles never depend on when the tests run.
export const START_TIME = new Date("2026-09-01T10:00:00Z");

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Registers the hooks of one test file and returns the function that opens a page.
export function usePageHarness() {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
      args: CHROMIUM_ARGS,
    });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  return async function openPage({ viewport = { width: 1280, height: 800 }, withBridge = true, storage = {}, reducedMotion = "no-preference" } = {}) {
    const context = await browser.newContext({ viewport, reducedMotion, locale: "fr-FR" });
    // Every wait of a test is for something the page does at once; a long wait only hides a failure.
    context.setDefaultTimeout(5000);
    const page = await context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    await page.clock.install({ time: START_TIME });
    await page.clock.pauseAt(START_TIME);
    await page.addInitScript(() => {
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (event) => {
        window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    await page.addInitScript((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
    const bridge = withBridge ? await MockBridge.install(page) : null;
    const response = await page.goto(server.url);
    await settle(page);

    return {
      page,
      bridge,
      response,
      // Checks what every test expects of a page: no script error and nothing refused by the policy.
      async close() {
        const violations = await page.evaluate(() => window.__violations);
        await context.close();
        assert.deepEqual(pageErrors.map(String), [], "the page threw");
        assert.deepEqual(violations, [], "the page broke its content security policy");
      },
    };
  };
}

// Everything the action dock shows, in one read.
export function readDock(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const disabled = (id) => document.getElementById(id).disabled;
    return {
      kicker: text("status-kicker"),
      status: text("client-status"),
      version: text("version"),
      detail: text("progress-detail"),
      speed: text("transfer-speed"),
      bar: document.getElementById("progress").value,
      button: text("primary-action"),
      disabled: {
        primary: disabled("primary-action"),
        repair: disabled("repair"),
        choose: disabled("choose"),
        settings: disabled("settings"),
        moreOptions: disabled("more-options"),
      },
    };
  });
}

export function readService(page) {
  return page.evaluate(() => ({
    className: document.getElementById("service-status").className,
    label: document.getElementById("service-label").textContent,
  }));
}

export function readBanner(page) {
  return page.evaluate(() => ({
    hidden: document.getElementById("error-banner").hidden,
    message: document.getElementById("error-message").textContent,
    detail: document.getElementById("error-detail").textContent,
  }));
}

export const dialogOpen = (page) => page.evaluate(() => document.getElementById("settings-dialog").open);

// Clicks a control and lets the page's reaction run to its next wait.
export async function click(page, selector) {
  await page.click(selector);
  await settle(page);
}

export const FOLDER = "/games/quorvane";
export const WITH_FOLDER = { "velk-client-dir": FOLDER };

// Boots the page past the launcher check (none found) and, with a folder, answers the status request.
export async function bootWith(bridge, status) {
  await bridge.answer("check_launcher_update", null);
  if (status !== undefined) await bridge.answer("client_status", status);
}

export { settle };
