// The page's content security policy as the program sends it, and the page files served from memory only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { useLauncher } from "./support/launcher.mjs";

// The header the program sends, directive by directive in its order.
const POLICY = "default-src 'self'; connect-src quorvane:; img-src 'self' data:; style-src 'self'; script-src 'self'";

const launcher = useLauncher();

// Adds `element` to the page and settles once the page has run, refused or failed it.
const probe = (driver, make) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__ran = false;
     const violations = [];
     document.addEventListener("securitypolicyviolation", (event) =>
       violations.push([event.effectiveDirective, event.blockedURI, event.originalPolicy]));
     const element = (${make})();
     const settle = (how) => setTimeout(() => done({ how, ran: window.__ran, violations }), 100);
     element.addEventListener("load", () => settle("load"));
     element.addEventListener("error", () => settle("error"));
     if (element.tagName === "SCRIPT" && !element.src) {
       document.addEventListener("securitypolicyviolation", () => settle("refused"), { once: true });
     }
     document.body.append(element);`,
  );

test("an inline script and a script from elsewhere are not run", async () => {
  const script = (source) =>
    `() => { const s = document.createElement("script"); ${source}; return s; }`;
  const cases = [
    ["inline", script(`s.textContent = "window.__ran = true"`)],
    ["https://quorvane.example/app.js", script(`s.src = "https://quorvane.example/app.js"`)],
  ];
  for (const [blocked, make] of cases) {
    const outcome = await probe(launcher.driver, make);
    assert.equal(outcome.ran, false, blocked);
    assert.deepEqual(outcome.violations, [["script-src-elem", blocked, POLICY]], blocked);
  }
});

test("the page reaches no network address", async () => {
  const outcome = await launcher.driver.executeAsyncScript(`const done = arguments[0];
    const violations = [];
    document.addEventListener("securitypolicyviolation", (event) => violations.push(event.effectiveDirective));
    fetch("https://quorvane.example/").then(() => done({ fetched: true, violations }),
                                           () => done({ fetched: false, violations }));`);
  assert.deepEqual(outcome, { fetched: false, violations: ["connect-src"] });
});

test("only the page's own files are served", async () => {
  const image = (source) =>
    `() => { const i = document.createElement("img"); i.src = ${JSON.stringify(source)}; return i; }`;
  const cases = [
    ["assets/velk-logo.png", "load"],
    ["assets/missing.png", "error"],
    ["quorvane://launcher/../../icon.png", "error"],
    ["quorvane://launcher/bridge.js", "error"],
    ["quorvane://launcher/%2e%2e/icon.png", "error"],
    ["quorvane://launcher//etc/hostname", "error"],
  ];
  for (const [source, expected] of cases) {
    const outcome = await probe(launcher.driver, image(source));
    assert.equal(outcome.how, expected, source);
    assert.deepEqual(outcome.violations, [], source);
  }
});
