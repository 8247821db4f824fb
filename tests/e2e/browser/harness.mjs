// What every browser test shares: its arguments, the browser driver (or a skip when it is not
// installed), a packaged folder around the real program, the program's server, and polling in
// a page whose Content-Security-Policy refuses Playwright's string evaluation.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

// Exit status 77 tells CTest the test was skipped (`make test-deps` installs the tools).
export const SKIPPED = 77;
// Generous: the machine is shared with builds and other tests.
export const TIMEOUT_MS = 60_000;
const CHROMIUM = process.env.HUSHLOG_CHROMIUM || "/usr/bin/chromium";

// Every server and folder a test makes goes when the test process ends, however it ends: after
// a pass, a failure, a skip (process.exit skips the tests' finally blocks) or a stop signal.
const servers = new Set();
const folders = new Set();
process.on("exit", () => {
  for (const child of servers) child.kill("SIGKILL");
  for (const folder of folders) fs.rmSync(folder, { recursive: true, force: true });
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => process.exit(128 + os.constants.signals[signal]));
}

// Returns { desktopBinary, sourceDir, artifactsDir } from the command line, or exits with a
// usage message.
export function parseArgs(script) {
  const [desktopBinary, sourceDir, artifactsDir] = process.argv.slice(2);
  if (!desktopBinary || !sourceDir || !artifactsDir) {
    console.error(`usage: node ${script} DESKTOP_BINARY SOURCE_DIR ARTIFACTS_DIR`);
    process.exit(2);
  }
  fs.mkdirSync(artifactsDir, { recursive: true });
  return { desktopBinary, sourceDir, artifactsDir };
}

// Returns a headless Debian Chromium driven by playwright-core; exits as skipped when either
// is missing.
export async function launchBrowser() {
  let chromium;
  try {
    ({ chromium } = await import("playwright-core"));
  } catch {
    console.log("skipped: playwright-core is not installed (npm ci --prefix tests/e2e/browser)");
    process.exit(SKIPPED);
  }
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`skipped: no Chromium at ${CHROMIUM}`);
    process.exit(SKIPPED);
  }
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    timeout: TIMEOUT_MS,
  });
}

// Returns a new page of `browser` in a context with `options`, with every script error and
// refused request collected into `errors`.
export async function newPage(browser, options, errors) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  page.setDefaultTimeout(TIMEOUT_MS);
  page.on("pageerror", (error) => errors.push(String(error)));
  // A refused inline style or script, or a failed request, shows here as a console error.
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  return page;
}

// Returns a new temporary packaged folder: the program beside copies of its ui/ resources, so
// its runtime root and resource directory are the folder itself.
export function makePackagedFolder(desktopBinary, sourceDir, prefix) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  folders.add(root);
  fs.copyFileSync(desktopBinary, path.join(root, "hushlog-desktop"));
  fs.chmodSync(path.join(root, "hushlog-desktop"), 0o755);
  for (const sub of ["templates", "static"]) {
    fs.cpSync(path.join(sourceDir, "ui", sub), path.join(root, "ui", sub), { recursive: true });
  }
  return root;
}

// Starts `root`'s hushlog-desktop --no-window. Returns { child, address (a promise of the
// printed address), exited (a promise of { code, signal }), stderr() }.
export function startServer(root) {
  const child = spawn(path.join(root, "hushlog-desktop"), ["--no-window"], {
    cwd: root,
    stdio: ["ignore", "pipe", "pipe"],
  });
  servers.add(child);
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => {
      servers.delete(child);
      resolve({ code, signal });
    }),
  );
  const address = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", (line) => resolve(line.trim()));
    exited.then(({ code }) => reject(new Error(`hushlog-desktop exited (${code}): ${stderr}`)));
    // unref: a pending timer would keep node running for the whole limit after the test.
    setTimeout(() => reject(new Error("hushlog-desktop printed no address")), TIMEOUT_MS).unref();
  });
  return { child, address, exited, stderr: () => stderr };
}

// Polls `predicate(arg)` in the page until it holds; throws after `timeout` milliseconds.
export async function waitInPage(page, predicate, arg, timeout = TIMEOUT_MS) {
  const end = Date.now() + timeout;
  while (!(await page.evaluate(predicate, arg))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${predicate}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Runs the async `main`, ending the process with status 1 and the error when it fails.
export function run(main) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
