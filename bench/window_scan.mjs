// The window while the program scans a client of 100,000 files: the longest stall of the page's frames and of the
// program's main loop (its answer to a window manager's ping, bench/main_loop_probe.c), and whether every progress
// event of the scan reached the page, in order. A scan
// either hashes every file (a repair) or, with the folder last brought to this very manifest, only compares sizes,
// which posts its 100,000 events within a fraction of a second.
//
// Each start of the program runs SCANS in turn, after a rest of the same length as the stalls are measured on,
// without a scan, whose longest frame gap is what the window does at rest. With a reference program
// (REFERENCE_BINARY, the same measurement on another build: before a change), the starts alternate between them and
// the medians are set side by side.
import { spawn } from "node:child_process";
import readline from "node:readline";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { BINARY, waitForBoot, windowsTitled } from "../tests/window/support/launcher.mjs";
import { median, pause, programSession, startWithin } from "./window_programs.mjs";

const SERVER = process.env.SCAN_SERVER;
const PROBE = process.env.MAIN_LOOP_PROBE;
const REFERENCE = process.env.REFERENCE_BINARY;
const STARTS = Number(process.env.WINDOW_SCAN_STARTS ?? 2);
// In one start, in this order: a repair hashes every file (and writes the state on the first run), after which an
// update compares sizes only.
const SCANS = [
  ["hash", true],
  ["sizes", false],
  ["hash", true],
  ["sizes", false],
];
const REST_MS = 2000;
const SCAN_LIMIT_MS = 300000;
const POLL_MS = 50;

// The server writes the client, then the authority and the port; the programs started afterwards reach it through
// these two variables (test builds only).
async function startServer(folder) {
  const server = spawn(SERVER, [folder], { stdio: ["ignore", "inherit", "inherit"] });
  const deadline = performance.now() + SCAN_LIMIT_MS;
  for (;;) {
    if (server.exitCode !== null) throw new Error(`window_scan_server ended with ${server.exitCode}`);
    const port = (await readFile(path.join(folder, "port"), "utf8").catch(() => "")).trim();
    if (port) {
      process.env.QUORVANE_TEST_ROOT_CERTIFICATE = path.join(folder, "authority.pem");
      process.env.QUORVANE_TEST_CONTENT_PORT = port;
      return server;
    }
    if (performance.now() > deadline) throw new Error("window_scan_server never gave its port");
    await pause(POLL_MS);
  }
}

// Records in the page every launcher-progress event (items done, items total) and, while `measuring`, the longest
// gap between two frames. Resolves once the listener is registered with the program and the page has painted.
const INSTALL_PROBE = `
  const done = arguments[0];
  const probe = (window.scanProbe = { events: [], measuring: false, longestGap: 0, last: 0, reply: null, ended: false });
  const frame = () => {
    const now = performance.now();
    if (probe.measuring) {
      probe.longestGap = Math.max(probe.longestGap, now - probe.last);
      // The frame after the reply closes the measurement: the gap that held the reply counts.
      if (probe.reply) {
        probe.measuring = false;
        probe.ended = true;
      }
    }
    probe.last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.quorvaneBridge
    .listen("launcher-progress", ({ payload }) => probe.events.push(payload.items_done, payload.items_total))
    .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))), (error) => done(String(error)));`;

// Starts measuring, then the scan (null: a rest of `rest` milliseconds without one).
const BEGIN = `
  const [clientDir, repair, rest] = arguments;
  const probe = window.scanProbe;
  Object.assign(probe, { events: [], measuring: true, longestGap: 0, last: performance.now(), reply: null, ended: false });
  probe.began = performance.now();
  const answered = (outcome) => (probe.reply = { ...outcome, at: performance.now() });
  if (clientDir === null) {
    setTimeout(() => answered({ rested: true }), rest);
  } else {
    window.quorvaneBridge
      .invoke("update_client", { clientDir, repair })
      .then((value) => answered({ value }), (error) => answered({ error }));
  }`;

// What the page saw: the reply, the frames' longest gap, and the events checked: items done never go back, every
// file's own event came (each count from 1 to the total), the last one counts them all; a scan of sizes posts
// exactly one event per file, in manifest order.
const RESULT = `
  const probe = window.scanProbe;
  if (!probe.ended) return null;
  const events = probe.events;
  const count = events.length / 2;
  let ordered = true;
  let exact = count > 0;
  const seen = new Uint8Array(events[1] + 1);
  for (let i = 0; i < count; i += 1) {
    const itemsDone = events[2 * i];
    if (i > 0 && itemsDone < events[2 * i - 2]) ordered = false;
    if (itemsDone !== i + 1) exact = false;
    if (itemsDone <= events[1]) seen[itemsDone] = 1;
  }
  return {
    reply: probe.reply,
    scanMs: probe.reply.at - probe.began,
    longestGap: probe.longestGap,
    count,
    total: events[1] ?? 0,
    last: events[2 * count - 2] ?? 0,
    ordered,
    exact,
    everyFile: seen.subarray(1).every((flag) => flag === 1),
  };`;

// Pings the program's window all along; the pings [sent, answered] in milliseconds of the real-time clock.
async function probeMainLoop() {
  const [window] = await windowsTitled("Quorvane");
  const probe = spawn(PROBE, [window], { stdio: ["ignore", "pipe", "inherit"] });
  const pings = [];
  readline.createInterface({ input: probe.stdout }).on("line", (line) => pings.push(line.split(" ").map(Number)));
  return {
    // The longest ping that was out between the two times, once every such ping is answered.
    async longestBetween(from, to) {
      const deadline = performance.now() + SCAN_LIMIT_MS;
      while (!(pings.at(-1)?.[0] > to)) {
        if (probe.exitCode !== null) throw new Error(`main_loop_probe ended with ${probe.exitCode}`);
        if (performance.now() > deadline) throw new Error("the window no longer answers pings");
        await pause(POLL_MS);
      }
      const out = pings.filter(([sent, answered]) => sent <= to && answered >= from);
      return Math.max(...out.map(([sent, answered]) => answered - sent));
    },
    end: () => probe.kill(),
  };
}

// Measures from `begin` (the page's BEGIN script with its arguments) until the page has its result.
async function measured(driver, mainLoop, ...begin) {
  const from = Date.now();
  await driver.executeScript(BEGIN, ...begin);
  const deadline = performance.now() + SCAN_LIMIT_MS;
  for (;;) {
    const result = await driver.executeScript(RESULT);
    if (result) return { ...result, longestPing: await mainLoop.longestBetween(from, Date.now()) };
    if (performance.now() > deadline) throw new Error("the scan did not end");
    await pause(POLL_MS);
  }
}

function checkEvents(kind, result) {
  const { reply, count, total, last, ordered, exact, everyFile } = result;
  if (!reply.value) throw new Error(`the ${kind} scan failed: ${JSON.stringify(reply)}`);
  const complete = ordered && everyFile && last === total && (kind !== "sizes" || (exact && count === total));
  return { complete, text: `${count} events, ${ordered ? "in order" : "OUT OF ORDER"}, last ${last}/${total}` };
}

// One start of a program: a rest, then the scans; the figures of each.
async function measureStart(binary, clientDir) {
  const launcher = await startWithin(programSession("Quorvane", binary));
  try {
    const { driver } = launcher;
    await waitForBoot(driver);
    await driver.manage().setTimeouts({ script: SCAN_LIMIT_MS });
    const installed = await driver.executeAsyncScript(INSTALL_PROBE);
    if (installed !== true) throw new Error(`no probe in the page: ${installed}`);
    const mainLoop = await probeMainLoop();
    try {
      const rest = await measured(driver, mainLoop, null, false, REST_MS);
      const scans = [];
      for (const [kind, repair] of SCANS) {
        const result = await measured(driver, mainLoop, clientDir, repair, 0);
        scans.push({ kind, ...result, ...checkEvents(kind, result) });
      }
      return { rest, scans };
    } finally {
      mainLoop.end();
    }
  } finally {
    await launcher.close();
  }
}

const ms = (value) => `${value.toFixed(0)} ms`;
const list = (values) => values.map(ms).join(", ");

function report(label, starts) {
  console.log(`${label}:`);
  const rests = starts.map((start) => start.rest);
  console.log(`  at rest (${REST_MS} ms): longest frame gap median ${ms(median(rests.map((r) => r.longestGap)))} ` +
              `of ${list(rests.map((r) => r.longestGap))}; longest ping ${list(rests.map((r) => r.longestPing))}`);
  const figures = {};
  for (const kind of new Set(SCANS.map(([scanKind]) => scanKind))) {
    const scans = starts.flatMap((start) => start.scans.filter((scan) => scan.kind === kind));
    const gaps = scans.map((scan) => scan.longestGap);
    const pings = scans.map((scan) => scan.longestPing);
    figures[kind] = median(gaps);
    console.log(`  scan of ${kind}: longest frame gap median ${ms(median(gaps))} of ${list(gaps)}`);
    console.log(`    longest ping of the main loop median ${ms(median(pings))} of ${list(pings)}`);
    console.log(`    scan to reply median ${ms(median(scans.map((scan) => scan.scanMs)))} of ${list(scans.map((scan) => scan.scanMs))}`);
    console.log(`    events: ${scans.every((scan) => scan.complete) ? "all" : "NOT ALL"} received, in order ` +
                `(${[...new Set(scans.map((scan) => scan.text))].join("; ")})`);
  }
  return figures;
}

const programs = [["measured", BINARY]];
if (REFERENCE) programs.push(["reference", REFERENCE]);
const folder = await mkdtemp(path.join(os.tmpdir(), "quorvane-window-scan-"));
const server = await startServer(folder);
let complete = true;
try {
  const starts = new Map(programs.map(([label]) => [label, []]));
  for (let start = 0; start < STARTS; start += 1) {
    for (const [label, binary] of programs) starts.get(label).push(await measureStart(binary, path.join(folder, "client")));
  }
  const figures = programs.map(([label, binary]) => report(`${label} (${binary})`, starts.get(label)));
  complete = [...starts.values()].flat().every((start) => start.scans.every((scan) => scan.complete));
  if (figures.length === 2) {
    for (const kind of Object.keys(figures[0])) {
      console.log(`scan of ${kind}: longest frame gap, measured / reference: ${(figures[0][kind] / figures[1][kind]).toPrecision(2)}`);
    }
  }
} finally {
  server.kill("SIGTERM");
  await rm(folder, { recursive: true, force: true });
}
if (!complete) {
  console.log("some scan's events did not all reach the page in order");
  process.exitCode = 1;
}
