// Without a display there is no window to open: the program says why and ends with status 101.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { BINARY } from "./support/launcher.mjs";

test("without a display the program exits 101 with its message", async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const program = spawn(BINARY, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  program.stderr.on("data", (chunk) => (stderr += chunk));
  const code = await new Promise((resolve) => program.once("close", resolve));
  assert.equal(code, 101);
  assert.match(stderr, /^failed to run Quorvane launcher: .+\n$/);
});
