// End-to-end: the overview's timeline in Chromium, served by the real hushlog-desktop
// --no-window from a packaged folder with a seeded history database.
//
// usage: node timeline.test.mjs DESKTOP_BINARY SOURCE_DIR ARTIFACTS_DIR
//
// Checks what the strip draws for a warning day, a restart, a disk series and today; the
// 7/30/90 switch and its memory across reloads; opening archived days by mouse and by keyboard;
// and the text list of notable days. Screenshots of the strip go to ARTIFACTS_DIR. Exits 77
// (skipped) when the browser driver or Chromium is not installed.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import {
  SKIPPED, launchBrowser, makePackagedFolder, newPage, parseArgs, run, startServer,
  waitInPage,
} from "./harness.mjs";

const { desktopBinary, sourceDir, artifactsDir } = parseArgs("timeline.test.mjs");
if (spawnSync("sqlite3", ["-version"]).status !== 0) {
  console.log("skipped: the sqlite3 program is not installed");
  process.exit(SKIPPED);
}

const SCHEMA = `
CREATE TABLE IF NOT EXISTS events (
  day TEXT NOT NULL, event_id TEXT NOT NULL, timestamp TEXT NOT NULL, source TEXT NOT NULL,
  type TEXT NOT NULL, severity TEXT NOT NULL, summary TEXT NOT NULL, data_json TEXT NOT NULL,
  PRIMARY KEY (day, event_id));
CREATE INDEX IF NOT EXISTS idx_events_day ON events(day);
CREATE INDEX IF NOT EXISTS idx_events_type ON events(type);
CREATE INDEX IF NOT EXISTS idx_events_severity ON events(severity);
CREATE INDEX IF NOT EXISTS idx_events_source ON events(source);
`;

function dayBefore(today, back) {
  const [y, m, d] = today.split("-").map(Number);
  const date = new Date(Date.UTC(y, m - 1, d - back));
  return date.toISOString().slice(0, 10);
}

function dailyReport(day, line) {
  return `# Hushlog Daily Report \u2014 ${day}\n\n## Today\u2019s Story\n- ${line}\n\n## Suggested Actions\n- None\n`;
}

// The history of the fixture, relative to the server's today: a warning three days ago, a
// restart five days ago, disk readings on five days with a gap, and quiet days between.
function seed(root, today) {
  const day = (back) => dayBefore(today, back);
  const rows = [];
  const row = (back, id, type, severity, data = {}) =>
    rows.push([day(back), id, `${day(back)}T09:${String(rows.length).padStart(2, "0")}:00`,
      "manual", type, severity, "Fixture event.", JSON.stringify(data)]);
  row(3, "w1", "resource_warning", "warning");
  row(3, "n1", "config_change", "notice");
  row(5, "boot", "reboot_detected", "info", { boot_time: `${day(5)}T06:58:00` });
  row(1, "c1", "config_change", "notice");
  for (const [back, percent] of [[9, 74], [8, 76], [7, 79], [4, 83], [2, 87]]) {
    row(back, `disk${back}`, "disk_usage_change", percent >= 85 ? "notice" : "info",
      { current_percent: percent, delta_percent: 2 });
  }
  row(40, "old", "resource_warning", "warning");
  const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;
  const sql = SCHEMA + rows.map((r) => `INSERT INTO events VALUES (${r.map(quote).join(", ")});`).join("\n");
  const dataDir = path.join(root, "Data");
  fs.mkdirSync(dataDir, { recursive: true });
  const made = spawnSync("sqlite3", [path.join(dataDir, "hushlog.db")], { input: sql });
  assert.equal(made.status, 0, `sqlite3: ${made.stderr}`);

  // The warning day was archived by a snapshot, the restart day sits in the resource archive.
  const snapshots = path.join(dataDir, "reports", "daily");
  const resource = path.join(dataDir, "daily_archive");
  fs.mkdirSync(snapshots, { recursive: true });
  fs.mkdirSync(resource, { recursive: true });
  fs.writeFileSync(path.join(snapshots, `${day(3)}.md`), dailyReport(day(3), "A warning day."));
  fs.writeFileSync(path.join(resource, `${day(5)}.md`), dailyReport(day(5), "A restart."));
  return { warningDay: day(3), rebootDay: day(5), quietDay: day(6), noticeDay: day(1) };
}

async function showsDays(page, count) {
  await waitInPage(page, (n) => document.querySelectorAll("#timeline .tl-day").length === n, count);
}

async function main() {
  const root = makePackagedFolder(desktopBinary, sourceDir, "hushlog-timeline-");
  const server = startServer(root);
  let browser;
  try {
    const base = await server.address;
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+$/);

    // The server's today anchors the fixture, so a machine in any time zone agrees with it.
    const probe = await fetch(`${base}/history/timeline?days=7`);
    assert.equal(probe.status, 200);
    const empty = await probe.json();
    assert.equal(empty.days.length, 7);
    assert.ok(empty.days.every((d) => d.highest_severity === null && !d.has_report));
    for (const days of ["6", "91", "abc", "", "30.0", "+30"]) {
      const bad = await fetch(`${base}/history/timeline?days=${encodeURIComponent(days)}`);
      assert.equal(bad.status, 400, `days=${days}`);
      assert.equal(typeof (await bad.json()).error, "string");
    }
    assert.equal((await (await fetch(`${base}/history/timeline`)).json()).days.length, 30);
    const today = empty.today;
    const fixture = seed(root, today);

    browser = await launchBrowser();
    const pageErrors = [];
    const page = await newPage(browser, { viewport: { width: 1180, height: 900 } }, pageErrors);

    // 30 days by default, oldest first, today outlined and current.
    await page.goto(base);
    await showsDays(page, 30);
    const days = await page.$$eval("#timeline .tl-day", (nodes) =>
      nodes.map((n) => ({ day: n.dataset.day, cls: n.getAttribute("class"), label: n.getAttribute("aria-label") })));
    assert.equal(days[29].day, today);
    assert.equal(await page.getAttribute("#timeline .tl-day[aria-current=date]", "data-day"), today);
    assert.equal(await page.locator("#timeline .tl-today").count(), 1);
    const byDay = Object.fromEntries(days.map((d) => [d.day, d]));
    assert.match(byDay[fixture.warningDay].cls, /\btl-warning\b/);
    assert.match(byDay[fixture.warningDay].cls, /\btl-has-report\b/);
    assert.match(byDay[fixture.noticeDay].cls, /\btl-notice\b/);
    assert.match(byDay[fixture.quietDay].cls, /\btl-quiet\b/);
    assert.match(byDay[fixture.rebootDay].label, /restarted/);
    assert.equal(await page.locator(`#timeline .tl-day[data-day="${fixture.rebootDay}"] .tl-reboot`).count(), 1);
    assert.equal(await page.locator("#timeline .tl-reboot").count(), 1);
    // Three readings in a row, a gap, then two lone readings: one line and two dots.
    assert.equal(await page.locator("#timeline .tl-disk-line").count(), 1);
    assert.equal(await page.locator("#timeline .tl-disk-dot").count(), 2);

    // The text alternative names the notable days, newest first, linking archived ones.
    const notable = await page.$$eval("#timeline .timeline-notable-list li", (items) =>
      items.map((li) => ({ text: li.textContent, href: li.querySelector("a")?.getAttribute("href") ?? null })));
    assert.equal(notable.length, 4, JSON.stringify(notable));
    assert.match(notable[1].text, /87% full/);
    assert.equal(notable[2].href, `/goto?day=${fixture.warningDay}`);
    assert.match(notable[2].text, /1 warning, 1 notice/);
    assert.equal(notable[3].href, `/goto?day=${fixture.rebootDay}`);
    assert.match(await page.textContent("#timeline summary"), /4 notable days in the last 30 days/);

    await page.locator("#timeline").screenshot({ path: path.join(artifactsDir, "timeline.png") });

    // The switch: 7 days, remembered across a reload; then 90.
    await page.click('#timeline button[data-days="7"]');
    await showsDays(page, 7);
    assert.equal(await page.getAttribute('#timeline button[data-days="7"]', "aria-pressed"), "true");
    await page.reload();
    await showsDays(page, 7);
    assert.match(await page.textContent("#timeline .timeline-title"), /Last 7 days/);
    await page.click('#timeline button[data-days="90"]');
    await showsDays(page, 90);
    await page.click('#timeline button[data-days="30"]');
    await showsDays(page, 30);

    // A day without a report does not navigate; a day with one opens it through /goto.
    await page.click(`#timeline .tl-day[data-day="${fixture.quietDay}"]`);
    assert.equal(new URL(page.url()).search, "");
    await Promise.all([
      page.waitForURL((url) => url.search === `?day=${fixture.warningDay}`),
      page.click(`#timeline .tl-day[data-day="${fixture.warningDay}"]`),
    ]);
    assert.match(await page.textContent(".chip"), new RegExp(fixture.warningDay));
    await showsDays(page, 30);
    assert.equal(await page.locator("#timeline .tl-selected").count(), 1);

    // Keyboard: one tab stop on today, arrows to the restart day, Enter opens its report.
    await page.goto(base);
    await showsDays(page, 30);
    let onStrip = false;
    for (let i = 0; i < 40 && !onStrip; i++) {
      await page.keyboard.press("Tab");
      onStrip = await page.evaluate(() => document.activeElement?.classList?.contains("tl-day") ?? false);
    }
    assert.ok(onStrip, "the strip is reachable with Tab");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.day), today);
    for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowLeft");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.day), fixture.rebootDay);
    assert.match(await page.textContent("#timeline .timeline-detail"), /restarted/);
    await Promise.all([
      page.waitForURL((url) => url.search === `?day=${fixture.rebootDay}`),
      page.keyboard.press("Enter"),
    ]);
    // The resource archive's day is also offered, and selected, in the picker.
    assert.equal(await page.inputValue("#pick-day"), fixture.rebootDay);

    // Dark theme, for the record.
    const dark = await browser.newContext({ viewport: { width: 1180, height: 900 }, colorScheme: "dark" });
    const darkPage = await dark.newPage();
    await darkPage.goto(base);
    await showsDays(darkPage, 30);
    await darkPage.locator("#timeline").screenshot({ path: path.join(artifactsDir, "timeline-dark.png") });

    assert.deepEqual(pageErrors, []);

    // A history that cannot be read: a server error with a message, and a calm line on the page.
    fs.writeFileSync(path.join(root, "Data", "hushlog.db"), "not a database ".repeat(300));
    const broken = await fetch(`${base}/history/timeline`);
    assert.equal(broken.status, 500);
    assert.match((await broken.json()).error, /history database .*not a database/);
    await darkPage.reload();
    await waitInPage(darkPage, () =>
      document.querySelector("#timeline .timeline-detail")?.textContent === "The timeline could not be loaded.");
    assert.equal(await darkPage.locator("#timeline .tl-day").count(), 0);
    console.log("timeline browser test passed");
  } finally {
    if (browser) await browser.close();
    server.child.kill("SIGTERM");
    fs.rmSync(root, { recursive: true, force: true });
  }
}

run(main);
