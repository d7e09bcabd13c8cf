// Serves the page the way the launcher's shell does: only its five files, from one origin, under the program's
// content security policy.
import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const UI_ROOT = fileURLToPath(new URL("../../../ui/", import.meta.url));

// The program's policy, directive by directive in its order. In the program connect-src names the shell's
// command channel; here the bridge is a mock inside the page, so the page's own origin stands in for it.
export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "connect-src 'self'",
  "img-src 'self' data:",
  "style-src 'self'",
  "script-src 'self'",
].join("; ");

const PAGE_FILES = new Map([
  ["/index.html", "text/html; charset=utf-8"],
  ["/style.css", "text/css; charset=utf-8"],
  ["/app.js", "text/javascript; charset=utf-8"],
  ["/assets/velk-logo.png", "image/png"],
  ["/assets/velk-background.png", "image/png"],
]);

export async function startServer() {
  const server = http.createServer(async (request, response) => {
    const pathname = new URL(request.url, "http://page").pathname;
    const key = pathname === "/" ? "/index.html" : pathname;
    const type = PAGE_FILES.get(key);
    if (request.method !== "GET" || type === undefined) {
      response.writeHead(404).end();
      return;
    }
    const body = await readFile(path.join(UI_ROOT, key));
    response.writeHead(200, {
      "Content-Type": type,
      "Content-Security-Policy": CONTENT_SECURITY_POLICY,
      "Cache-Control": "no-store",
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/index.html`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
