// End-to-end: the real hushlog-desktop --no-window in a packaged folder, driven by Chromium.
//
// usage: node dashboard.test.mjs DESKTOP_BINARY SOURCE_DIR ARTIFACTS_DIR
//
// Loads the overview on a warning day that the engine wrote, takes a snapshot through the page's
// control and follows it to its outcome, finds the new archive on the history page, opens
// archived days from the history page and from the picker, asks for days that have no archive,
// takes a snapshot while a past day is shown, reloads after a saved and after a failed snapshot,
// and measures how much the overview moves while it loads on a phone. Screenshots go to
// ARTIFACTS_DIR.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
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
const WARNING_DAY = "2024-05-09";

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

const FIREWALL = "The firewall was switched off by an installer.";

// Runs the engine beside the program for a day with one warning, writing the day's report to
// `output` as a snapshot would.
function writeWarningDay(root, day, output) {
  const events = path.join(root, "warning-day.json");
  fs.writeFileSync(events, JSON.stringify({
    date: day,
    events: [{ id: "fw", timestamp: `${day}T09:00:00`, source: "driftmark", type: "config_change",
      severity: "warning", summary: FIREWALL }],
  }));
  const engine = path.join(path.dirname(path.resolve(desktopBinary)), "hushlog");
  const run = spawnSync(engine, ["--events", events, "--output", output], { cwd: root });
  assert.equal(run.status, 0, `the engine: ${run.stderr}`);
  fs.rmSync(events);
}

// A packaged folder: the program beside its ui/ resources, with one older archived day and
// week so that there is something to pick besides what the snapshot writes, and as the current
// daily report the engine's report of an earlier warning day.
function makeSeededFolder() {
  const root = makePackagedFolder(desktopBinary, sourceDir, "hushlog-browser-");
  const daily = path.join(root, "Data", "reports", "daily");
  const weekly = path.join(root, "Data", "reports", "weekly");
  fs.mkdirSync(daily, { recursive: true });
  fs.mkdirSync(weekly, { recursive: true });
  fs.writeFileSync(path.join(daily, `${SEEDED_DAY}.md`), dailyReport(SEEDED_DAY, SEEDED_DAY_LINE));
  fs.writeFileSync(path.join(weekly, `${SEEDED_WEEK}.md`), weeklyReport(SEEDED_WEEK, SEEDED_WEEK_LINE));
  writeWarningDay(root, WARNING_DAY, path.join(root, "Data", "daily_report.md"));
  return root;
}

function localDay() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// A day in words as the pages write it: "Friday, May 10", with the year when it is not this one.
function friendly(day) {
  const [y, m, d] = day.split("-").map(Number);
  const date = new Date(y, m - 1, d);
  const words = date.toLocaleDateString("en-US", { weekday: "long", month: "long", day: "numeric" });
  return y === new Date().getFullYear() ? words : `${words}, ${y}`;
}

// What the daily story card says about the report it shows.
async function dailyCard(page) {
  const card = page.locator('section[aria-labelledby="today-heading"]');
  const date = card.locator(".card-date");
  return {
    heading: await card.locator("h2").innerText(),
    date: (await date.count()) ? await date.innerText() : null,
    note: await card.locator(".card-note").count(),
  };
}

// Waits for the snapshot control to show an outcome and returns [state, message].
async function snapshotOutcome(page) {
  await waitInPage(
    page,
    () => ["success", "error"].includes(document.getElementById("snapshot-control").dataset.state),
    undefined,
    120_000,
  );
  return [
    await page.locator("#snapshot-control").getAttribute("data-state"),
    await page.locator("#snapshot-progress").innerText(),
  ];
}

// The cumulative layout shift of a page since it started loading, from Chromium's buffered
// layout-shift entries (shifts right after input do not count, as in the metric).
function layoutShift(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let total = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) total += entry.value;
    }).observe({ type: "layout-shift", buffered: true });
    setTimeout(() => resolve(total), 300);
  }));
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

    // The overview before any snapshot of today: the engine's report of an earlier warning day.
    const response = await page.goto(base, { waitUntil: "load" });
    assert.equal(response.status(), 200);
    assert.equal(await page.locator("h1#status-label").count(), 1);
    assert.equal(await page.locator('nav a[aria-current="page"]').innerText(), "Overview");
    assert.equal(await page.locator("#status-label").innerText(), "Worth a review");
    await page.getByText(FIREWALL).first().waitFor();
    assert.deepEqual(await dailyCard(page),
      { heading: "Latest daily story", date: friendly(WARNING_DAY), note: 1 },
      "an earlier day's report is not presented as today's");
    assert.equal(await page.locator("#snapshot-control").getAttribute("data-state"), "idle");
    assert.equal(await page.locator("#snapshot-progress").innerText(),
      "Collects today\u2019s events and saves fresh reports.");
    await shot(page, "overview-warning-day");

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

    // The stories were refreshed in place: today's report now has story lines, and its card says
    // it is today's.
    const today = localDay();
    await waitInPage(page, () => document.querySelectorAll(".story-lines li").length >= 2);
    assert.deepEqual(await dailyCard(page), { heading: "Today\u2019s story", date: friendly(today), note: 0 });
    const todaysFirstLine = await page.locator('section[aria-labelledby="today-heading"] .story-lines li')
      .first().innerText();
    assert.ok(await page.locator("#snapshot-label, .snapshot-label time").count());
    const dayOptions = await page.locator("#pick-day option").allInnerTexts();
    assert.ok(dayOptions.includes(today), `today's archive in the picker: ${dayOptions}`);

    // The history page lists the new archive and the seeded one, newest first, each as its day
    // in words and the first line of its story rather than the report's title.
    await page.getByRole("link", { name: "History" }).click();
    await page.waitForURL(`${base}/history`);
    const ids = await page.locator("#daily-heading + .report-list .report-link")
      .evaluateAll((links) => links.map((link) => link.dataset.id));
    assert.equal(ids[0], today, `daily ids ${ids}`);
    assert.ok(ids.includes(SEEDED_DAY));
    const entryText = async (day) => {
      const link = page.locator(`.report-link[data-id="${day}"]`).first();
      return [await link.locator(".report-date").innerText(), await link.locator(".report-story").innerText()];
    };
    assert.deepEqual(await entryText(today), [friendly(today), todaysFirstLine]);
    assert.deepEqual(await entryText(SEEDED_DAY), [friendly(SEEDED_DAY), SEEDED_DAY_LINE]);
    assert.equal(await page.getByText("# Hushlog").count(), 0, "no raw report titles");
    await shot(page, "history");

    // An archived day opened from the history page shows its own story, named as that day's.
    await page.locator(`.report-link[data-id="${SEEDED_DAY}"]`).click();
    await page.waitForURL(`${base}/?day=${SEEDED_DAY}`);
    await page.getByText(SEEDED_DAY_LINE).waitFor();
    assert.equal(await page.locator("#pick-day option:checked").innerText(), SEEDED_DAY);
    assert.deepEqual(await dailyCard(page), { heading: "Story of the day", date: friendly(SEEDED_DAY), note: 0 });
    assert.equal(await page.locator(".chip").first().innerText(), `Day ${SEEDED_DAY}`);
    assert.equal(await page.locator(".selection-notice").count(), 0);
    await shot(page, "overview-archived-day");

    // The picker goes through /goto; choosing the week keeps the chosen day.
    await page.selectOption("#pick-week", SEEDED_WEEK);
    await page.waitForURL(`${base}/?day=${SEEDED_DAY}&week=${SEEDED_WEEK}`);
    await page.getByText(SEEDED_WEEK_LINE).waitFor();
    await page.getByText(SEEDED_DAY_LINE).waitFor();
    await page.selectOption("#pick-day", today);
    await page.waitForURL(`${base}/?day=${today}&week=${SEEDED_WEEK}`);
    assert.equal(await page.locator("#pick-day option:checked").innerText(), today);

    // Days and weeks that have no archive are not claimed: a calm notice, the latest stories,
    // and nothing of what was asked for repeated.
    for (const [query, what] of [
      ["day=2001-01-01", "day"],
      ["day=..%2F..%2Fetc%2Fpasswd", "day"],
      ["week=2001-01-07", "week"],
      ["day=2001-01-01&week=..%2F..%2Fetc%2Fpasswd", "day or week"],
    ]) {
      await page.goto(`${base}/?${query}`);
      assert.equal(await page.locator(".selection-notice").innerText(),
        `No archived report for that ${what}. Showing the latest stories.`, query);
      assert.equal(await page.locator(".chip").count(), 0, query);
      const text = await page.locator("body").innerText();
      assert.ok(!text.includes("2001-01") && !text.includes("passwd"), `${query} is not repeated`);
      assert.equal(await page.inputValue("#pick-day"), "", query);
      assert.deepEqual(await dailyCard(page), { heading: "Today\u2019s story", date: friendly(today), note: 0 });
      if (query === "day=2001-01-01") await shot(page, "overview-unmatched-selection");
    }

    // A snapshot taken while a past day is shown ends on the overview of the new reports, which
    // shows how the snapshot went.
    await page.goto(`${base}/?day=${SEEDED_DAY}`);
    await page.getByText(SEEDED_DAY_LINE).waitFor();
    await page.getByRole("button", { name: "Take a snapshot" }).click();
    await page.waitForURL(`${base}/`, { timeout: 120_000 });
    assert.deepEqual(await snapshotOutcome(page), ["success", "Snapshot saved."]);
    assert.deepEqual(await dailyCard(page), { heading: "Today\u2019s story", date: friendly(today), note: 0 });
    assert.equal(await page.getByText(SEEDED_DAY_LINE).count(), 0);

    // A reload shows the last snapshot's outcome where the help text stands.
    await page.reload();
    assert.deepEqual(await snapshotOutcome(page), ["success", "Snapshot saved."]);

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

    // A snapshot that really fails (its history database is not one), then a reload: the page
    // shows the failure's message, and only then in the error colour.
    const database = path.join(root, "Data", "hushlog.db");
    fs.writeFileSync(database, "not a database ".repeat(300));
    const errorsBefore = pageErrors.length;
    await page.goto(base);
    await page.getByRole("button", { name: "Take a snapshot" }).click();
    const [failedState, failedText] = await snapshotOutcome(page);
    assert.equal(failedState, "error", failedText);
    assert.match(failedText, /^Snapshot failed\. ./);
    await page.reload();
    assert.deepEqual(await snapshotOutcome(page), ["error", failedText]);
    const colours = await page.evaluate(() => {
      const colour = (selector) => getComputedStyle(document.querySelector(selector)).color;
      return [colour("#snapshot-progress"), colour(".status-reason")];
    });
    assert.notEqual(colours[0], colours[1], "the failure stands out");
    await shot(page, "overview-failed-snapshot-after-reload");
    fs.rmSync(database);
    // Meanwhile the timeline, which reads the same database, could not load either.
    const timelineErrors = pageErrors.splice(errorsBefore);
    assert.ok(timelineErrors.every((error) => / 500 /.test(error)), timelineErrors.join("\n"));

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

    // A phone-sized window and the dark scheme. Nothing moves while the overview loads: the
    // timeline keeps its place until it is drawn.
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, colorScheme: "dark" });
    const phonePage = await phone.newPage();
    await phonePage.goto(base);
    await waitInPage(phonePage, () => document.querySelectorAll("#timeline .tl-day").length === 30);
    const shift = await layoutShift(phonePage);
    console.log(`cumulative layout shift of the overview on a phone: ${shift.toFixed(4)}`);
    assert.ok(shift < 0.02, `layout shift ${shift}`);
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
