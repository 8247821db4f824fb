// End-to-end: the real hushlog-desktop --no-window in a packaged folder, driven by Chromium.
//
// usage: node dashboard.test.mjs DESKTOP_BINARY SOURCE_DIR ARTIFACTS_DIR
//
// Loads the overview, takes a snapshot through the page's control and follows it to its
// outcome, finds the new archive on the history page, and opens archived days from the
// history page and from the picker. Screenshots go to ARTIFACTS_DIR.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  launchBrowser, makePackagedFolder, newPage, parseArgs, run, startServer, waitInPage,
} from "./harness.mjs";

const { desktopBinary, sourceDir, artifactsDir } = parseArgs("dashboard.test.mjs");

const SEEDED_DAY = "2024-05-10";
const SEEDED_WEEK = "2024-05-12";
const SEEDED_DAY_LINE = "Seeded archive: the disk grew steadily over the last three days.";
const SEEDED_WEEK_LINE = "Seeded archive: a calm week with one restart.";

function dailyReport(day, line) {
  return [
    `# Hushlog Daily Report \u2014 ${day}`,
    "",
    "## Today\u2019s Story",
    `- ${line}`,
    "",
    "## Notable Events",
    "- None",
    "",
    "## Suggested Actions",
    "- Review what is filling the system drive.",
    "",
  ].join("\n");
}

function weeklyReport(day, line) {
  return [
    `# Hushlog Weekly Report \u2014 ${day}`,
    "",
    "## Week\u2019s Story",
    `- ${line}`,
    "",
    "## Notable Patterns",
    "- None",
    "",
    "## Suggested Actions",
    "- None",
    "",
  ].join("\n");
}

// A packaged folder: the program beside its ui/ resources, with one older archived day and
// week so that there is something to pick besides what the snapshot writes.
function makeSeededFolder() {
  const root = makePackagedFolder(desktopBinary, sourceDir, "hushlog-browser-");
  const daily = path.join(root, "Data", "reports", "daily");
  const weekly = path.join(root, "Data", "reports", "weekly");
  fs.mkdirSync(daily, { recursive: true });
  fs.mkdirSync(weekly, { recursive: true });
  fs.writeFileSync(path.join(daily, `${SEEDED_DAY}.md`), dailyReport(SEEDED_DAY, SEEDED_DAY_LINE));
  fs.writeFileSync(path.join(weekly, `${SEEDED_WEEK}.md`), weeklyReport(SEEDED_WEEK, SEEDED_WEEK_LINE));
  return root;
}

function localDay() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`), fullPage: false });
}

async function main() {
  const root = makeSeededFolder();
  const server = startServer(root);
  let browser;
  try {
    const base = await server.address;
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+$/, "the address line");

    browser = await launchBrowser();
    const pageErrors = [];
    const page = await newPage(browser, { viewport: { width: 1180, height: 760 } }, pageErrors);

    // The overview before any snapshot of today.
    const response = await page.goto(base, { waitUntil: "load" });
    assert.equal(response.status(), 200);
    assert.equal(await page.locator("h1#status-label").count(), 1);
    assert.equal(await page.locator('nav a[aria-current="page"]').innerText(), "Overview");
    await shot(page, "overview-before-snapshot");

    // Every state the control shows is recorded, so that a fast snapshot cannot hide one.
    await page.evaluate(() => {
      const control = document.getElementById("snapshot-control");
      window.__states = [control.getAttribute("data-state")];
      new MutationObserver(() => window.__states.push(control.getAttribute("data-state"))).observe(
        control,
        { attributes: true, attributeFilter: ["data-state"] },
      );
    });
    await page.getByRole("button", { name: "Take a snapshot" }).click();
    await waitInPage(page, () => window.__states.includes("running"));
    await waitInPage(
      page,
      () => ["success", "error"].includes(document.getElementById("snapshot-control").dataset.state),
      undefined,
      120_000,
    );
    const outcome = await page.locator("#snapshot-progress").innerText();
    await shot(page, "overview-after-snapshot");
    assert.equal(
      await page.locator("#snapshot-control").getAttribute("data-state"),
      "success",
      `the snapshot failed: ${outcome}`,
    );
    assert.match(outcome, /^Snapshot saved\./);
    const states = await page.evaluate(() => window.__states);
    assert.deepEqual([states[0], states.at(-1)], ["idle", "success"], `states ${states}`);

    // The job state as the endpoint reports it.
    const status = await (await page.request.get(`${base}/snapshot/status`)).json();
    assert.equal(status.status, "success");
    assert.equal(status.message, "Snapshot saved.");
    assert.ok(status.started_ts <= status.finished_ts);

    // The stories were refreshed in place: today's report now has story lines.
    const today = localDay();
    await waitInPage(page, () => document.querySelectorAll(".story-lines li").length >= 2);
    assert.ok(await page.locator("#snapshot-label, .snapshot-label time").count());
    const dayOptions = await page.locator("#pick-day option").allInnerTexts();
    assert.ok(dayOptions.includes(today), `today's archive in the picker: ${dayOptions}`);

    // The history page lists the new archive and the seeded one, newest first.
    await page.getByRole("link", { name: "History" }).click();
    await page.waitForURL(`${base}/history`);
    const ids = await page.locator("#daily-heading + .report-list .report-id").allInnerTexts();
    assert.equal(ids[0], today, `daily ids ${ids}`);
    assert.ok(ids.includes(SEEDED_DAY));
    const preview = await page
      .locator(".report-link", { hasText: today })
      .first()
      .locator(".report-preview")
      .innerText();
    assert.equal(preview, `# Hushlog Daily Report \u2014 ${today}`);
    await shot(page, "history");

    // An archived day opened from the history page shows its own story.
    await page.locator(".report-link", { hasText: SEEDED_DAY }).click();
    await page.waitForURL(`${base}/?day=${SEEDED_DAY}`);
    await page.getByText(SEEDED_DAY_LINE).waitFor();
    assert.equal(await page.locator("#pick-day option:checked").innerText(), SEEDED_DAY);
    await shot(page, "overview-archived-day");

    // The picker goes through /goto; choosing the week keeps the chosen day.
    await page.selectOption("#pick-week", SEEDED_WEEK);
    await page.waitForURL(`${base}/?day=${SEEDED_DAY}&week=${SEEDED_WEEK}`);
    await page.getByText(SEEDED_WEEK_LINE).waitFor();
    await page.getByText(SEEDED_DAY_LINE).waitFor();
    await page.selectOption("#pick-day", today);
    await page.waitForURL(`${base}/?day=${today}&week=${SEEDED_WEEK}`);
    assert.equal(await page.locator("#pick-day option:checked").innerText(), today);

    // A long run and a failed one, played by answering the page's requests in the browser:
    // the control shows the elapsed time while running, then the failure's message.
    let fakeState = null;
    await page.route("**/snapshot/run", (route) => route.fulfill({ status: 204, body: "" }));
    await page.route("**/snapshot/status", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(fakeState) }),
    );
    await page.goto(base);
    const started = Date.now() / 1000 - 3;
    fakeState = { finished_ts: null, message: "Generating a snapshot\u2026", started_ts: started, status: "running" };
    await page.getByRole("button", { name: "Take a snapshot" }).click();
    await page.locator('#snapshot-control[data-state="running"]').waitFor();
    await page.locator("#snapshot-progress", { hasText: /^Generating a snapshot\u2026 \d+ s$/ }).waitFor();
    assert.equal(await page.locator("#snapshot-button").isDisabled(), true);
    await shot(page, "overview-snapshot-running");
    const failure = "Snapshot failed. Engine run failed. See Data/logs/snapshot.log for details.";
    fakeState = { finished_ts: started + 4, message: failure, started_ts: started, status: "error" };
    await page.locator('#snapshot-control[data-state="error"]').waitFor();
    assert.equal(await page.locator("#snapshot-progress").innerText(), failure);
    assert.equal(await page.locator("#snapshot-button").isDisabled(), false);
    await shot(page, "overview-snapshot-failed");
    await page.unrouteAll();

    // Settings names the folders the archives were found in.
    await page.getByRole("link", { name: "Settings" }).click();
    await page.waitForURL(`${base}/settings`);
    const facts = await page.locator(".facts").innerText();
    assert.ok(facts.includes(path.join("Data", "reports", "daily")), facts);
    assert.ok(facts.includes("2 of 2"), facts);
    await shot(page, "settings");

    // Keyboard: the first Tab reaches the skip link, and focus is visible.
    await page.goto(base);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.className), "skip-link");

    // A phone-sized window and the dark scheme.
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, colorScheme: "dark" });
    const phonePage = await phone.newPage();
    await phonePage.goto(base);
    const overflow = await phonePage.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
    );
    assert.ok(overflow <= 0, `no sideways scrolling on a phone (overflow ${overflow}px)`);
    await shot(phonePage, "overview-phone-dark");
    const dark = await browser.newContext({ viewport: { width: 1180, height: 760 }, colorScheme: "dark" });
    const darkPage = await dark.newPage();
    await darkPage.goto(`${base}/history`);
    await shot(darkPage, "history-dark");
    await darkPage.goto(base);
    await shot(darkPage, "overview-dark");

    assert.deepEqual(pageErrors, [], "no script errors or failed requests in the page");
  } finally {
    if (browser) await browser.close();
    server.child.kill("SIGTERM");
    const end = await server.exited;
    fs.rmSync(root, { recursive: true, force: true });
    assert.equal(end.code, 0, `hushlog-desktop ended with ${JSON.stringify(end)}: ${server.stderr()}`);
  }
  console.log("dashboard browser test passed; screenshots in", artifactsDir);
}

run(main);
