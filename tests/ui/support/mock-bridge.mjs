// A scripted stand-in for the shell's window.quorvaneBridge. Every command call stays pending until the test
// answers it, so a test decides the order in which replies arrive; events are fired by the test.

// Runs inside the page before any of its scripts.
function installMockBridge() {
  const state = { calls: [], listeners: new Map(), registered: [] };
  window.__bridge = state;
  window.quorvaneBridge = {
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        state.calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)), resolve, reject, settled: false });
      });
    },
    listen(event, handler) {
      state.registered.push(event);
      if (!state.listeners.has(event)) state.listeners.set(event, []);
      state.listeners.get(event).push(handler);
      return Promise.resolve(() => {});
    },
  };
}

const POLL_MS = 10;
const WAIT_LIMIT_MS = 5000;

// Lets the page's promise chains run to their next wait: the clock is fake, so no timer can be used for this.
async function settle(page) {
  await page.evaluate(async () => {
    for (let i = 0; i < 50; i += 1) await Promise.resolve();
  });
}

export class MockBridge {
  static async install(page) {
    await page.addInitScript(installMockBridge);
    return new MockBridge(page);
  }

  constructor(page) {
    this.page = page;
  }

  // Every call so far, answered or not, as { command, args }.
  async calls(command) {
    const all = await this.page.evaluate(() => window.__bridge.calls.map(({ command, args }) => ({ command, args })));
    return command === undefined ? all : all.filter((call) => call.command === command);
  }

  async commandNames() {
    return (await this.calls()).map((call) => call.command);
  }

  async pending(command) {
    return this.page.evaluate(
      (name) => window.__bridge.calls.filter((call) => call.command === name && !call.settled).length,
      command,
    );
  }

  async registeredEvents() {
    return this.page.evaluate(() => [...window.__bridge.registered]);
  }

  // Waits (in real time, polling) until the page has called the command and the call is unanswered.
  async waitForCall(command) {
    const deadline = Date.now() + WAIT_LIMIT_MS;
    while ((await this.pending(command)) === 0) {
      if (Date.now() > deadline) {
        throw new Error(`the page never called ${command}; calls: ${(await this.commandNames()).join(", ")}`);
      }
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  }

  async #settleOldest(command, outcome, value) {
    await this.waitForCall(command);
    await this.page.evaluate(
      ({ command, outcome, value }) => {
        const call = window.__bridge.calls.find((c) => c.command === command && !c.settled);
        call.settled = true;
        call[outcome](value);
      },
      { command, outcome, value },
    );
    await settle(this.page);
  }

  answer(command, value) {
    return this.#settleOldest(command, "resolve", value);
  }

  fail(command, error) {
    return this.#settleOldest(command, "reject", error);
  }

  async emit(event, payload = null) {
    await this.page.evaluate(
      ({ event, payload }) => {
        for (const handler of window.__bridge.listeners.get(event) ?? []) handler({ event, payload });
      },
      { event, payload },
    );
    await settle(this.page);
  }
}

export { settle };
