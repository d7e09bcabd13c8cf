// The bridge's two directions beyond single calls: events emitted by the back end from its own threads reach the
// page's listeners in order, all of them, also when a burst comes faster than the page takes it, and frames other
// than the page's top frame cannot call the back end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { invoke, screenshot, useLauncher } from "./support/launcher.mjs";

const launcher = useLauncher();

// Emits from a thread of the back end, as a job does (test builds only).
const emit = (event, payload) =>
  invoke(launcher.driver, "test:emit", { events: [{ event, payload: JSON.stringify(payload) }] });

test("events reach the listeners of their name, in the order emitted, with their payload", async () => {
  const { driver } = launcher;
  await driver.executeAsyncScript(`const done = arguments[0];
    window.__events = [];
    const record = (event) => window.__events.push(event);
    Promise.all([
      window.quorvaneBridge.listen("launcher-progress", record),
      window.quorvaneBridge.listen("game-exited", record),
      window.quorvaneBridge.listen("game-started", record).then((unlisten) => unlisten()),
    ]).then(() => done());`);
  const progress = (items_done) => ({ message: "Téléchargement", items_done, items_total: 3, bytes_done: 0, bytes_total: 0 });

  await emit("launcher-progress", progress(1));
  await emit("nobody-listens", { ignored: true });
  await emit("game-started", null);
  await emit("game-exited", null);
  await emit("launcher-progress", progress(2));

  assert.deepEqual(await driver.executeScript("return window.__events"), [
    { event: "launcher-progress", payload: progress(1) },
    { event: "game-exited", payload: null },
    { event: "launcher-progress", payload: progress(2) },
  ]);
});

test("a burst reaches the listeners whole and in order, before the reply after it, even on a busy page", async () => {
  const { driver } = launcher;
  // Progress of a scan of that many files, with another event now and then and one that nobody listens to.
  const COUNT = 30000;
  for (const busyFor of [0, 1500]) {
    const outcome = await driver.executeAsyncScript(
      `const [count, busyFor, done] = arguments;
      const received = [];
      const events = [];
      for (let item = 1; item <= count; ++item) {
        const progress = { message: "Vérification", items_done: item, items_total: count, bytes_done: 0,
          bytes_total: 0 };
        events.push({ event: "launcher-progress", payload: JSON.stringify(progress) });
        if (item % 1000 === 0) events.push({ event: "burst-marker", payload: String(item) });
        if (item % 3000 === 0) events.push({ event: "nobody-listens", payload: "null" });
      }
      Promise.all([
        window.quorvaneBridge.listen("launcher-progress", (event) => received.push(event.payload.items_done)),
        window.quorvaneBridge.listen("burst-marker", (event) => received.push(\`marker \${event.payload}\`)),
      ]).then(() => {
        const emitted = window.quorvaneBridge.invoke("test:emit", { events });
        // The page keeps its thread meanwhile, as a long script would.
        const until = performance.now() + busyFor;
        while (performance.now() < until);
        return emitted;
      }).then(() => done(received), (error) => done({ error: String(error) }));`,
      COUNT,
      busyFor,
    );
    const expected = [];
    for (let item = 1; item <= COUNT; ++item) {
      expected.push(item);
      if (item % 1000 === 0) expected.push(`marker ${item}`);
    }
    assert.deepEqual(outcome, expected, `page busy for ${busyFor} ms`);
  }
  await screenshot(driver, "bridge-after-burst");
});

test("another frame holds no bridge and its messages are refused", async () => {
  const outcome = await launcher.driver.executeAsyncScript(`const done = arguments[0];
    const frame = document.createElement("iframe");
    document.body.append(frame);
    const child = frame.contentWindow;
    const channel = child.webkit?.messageHandlers?.quorvane;
    const sent = channel
      ? channel.postMessage({ token: "guess", cmd: "launch_the_rockets", args: "{}" })
      : Promise.reject(new Error("no channel"));
    sent.then(
      (reply) => done({ bridge: typeof child.quorvaneBridge, reply }),
      (error) => done({ bridge: typeof child.quorvaneBridge, error: String(error) }));`);
  assert.equal(outcome.bridge, "undefined");
  assert.match(outcome.error, /refused: not a call of the launcher's page/);
});
