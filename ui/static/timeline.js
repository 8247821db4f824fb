// The overview's timeline: one column per day of the last weeks, coloured by the day's highest
// severity, with reboot markers, the disk-use line and today outlined. A day with an archived
// report opens it. Drawn as inline SVG from /history/timeline; the chosen length is remembered.
(function () {
  "use strict";

  var SVG_NS = "http://www.w3.org/2000/svg";
  var STORAGE_KEY = "hushlog.timeline.days";
  var LENGTHS = [7, 30, 90];
  var DEFAULT_LENGTH = 30;
  // Drawing heights in pixels: the reboot band, the day columns, the date labels.
  var MARK_BAND = 14;
  var COLUMN_HEIGHT = 56;
  var LABEL_BAND = 18;
  var HEIGHT = MARK_BAND + COLUMN_HEIGHT + LABEL_BAND;
  var NOTABLE_DISK_PERCENT = 85;

  var root = document.getElementById("timeline");
  if (!root || !window.fetch) return;

  var length = storedLength();
  var timeline = null;
  var focusIndex = -1;
  var request = 0;
  var drawnWidth = 0;

  // The page lays the strip out before this script runs, at its full height, so that nothing
  // below it moves while it loads; this script fills it in.
  var title = root.querySelector(".timeline-title");
  var lengthGroup = root.querySelector(".timeline-lengths");
  var chart = root.querySelector(".timeline-chart");
  var detail = root.querySelector(".timeline-detail");
  var legend = root.querySelector(".timeline-legend");
  var notable = root.querySelector(".timeline-notable");
  if (!title || !lengthGroup || !chart || !detail || !legend || !notable) return;
  var notableSummary = notable.querySelector("summary");
  var notableList = notable.querySelector(".timeline-notable-list");
  lengthGroup.querySelectorAll("button[data-days]").forEach(function (button) {
    var days = parseInt(button.getAttribute("data-days"), 10);
    button.addEventListener("click", function () {
      choose(days);
    });
  });

  showLength();
  load();

  // A finished snapshot adds a day's events and its report.
  document.addEventListener("hushlog:refreshed", load);
  if (window.ResizeObserver) {
    new ResizeObserver(function () {
      if (timeline && Math.abs(chart.clientWidth - drawnWidth) >= 1) draw();
    }).observe(chart);
  }

  // ---- Window length ----

  function storedLength() {
    var value = NaN;
    try {
      value = parseInt(window.localStorage.getItem(STORAGE_KEY), 10);
    } catch (e) {
      // Storage may be switched off; the default serves.
    }
    return LENGTHS.indexOf(value) >= 0 ? value : DEFAULT_LENGTH;
  }

  function choose(days) {
    if (days === length) return;
    length = days;
    try {
      window.localStorage.setItem(STORAGE_KEY, String(days));
    } catch (e) {
      // Not remembered, still shown.
    }
    showLength();
    load();
  }

  function showLength() {
    title.textContent = "Last " + length + " days";
    lengthGroup.querySelectorAll("button").forEach(function (button) {
      var pressed = button.getAttribute("data-days") === String(length);
      button.setAttribute("aria-pressed", pressed ? "true" : "false");
    });
  }

  // ---- Data ----

  function load() {
    var mine = ++request;
    root.setAttribute("aria-busy", "true");
    if (!timeline) detail.textContent = "Loading the last " + length + " days\u2026";
    fetch("/history/timeline?days=" + length, {
      cache: "no-store",
      headers: { Accept: "application/json" },
    })
      .then(function (response) {
        if (!response.ok) throw new Error("status " + response.status);
        return response.json();
      })
      .then(function (data) {
        // A quicker answer to an earlier choice must not replace a later one.
        if (mine !== request) return;
        timeline = data;
        focusIndex = -1;
        draw();
      })
      .catch(function () {
        if (mine !== request) return;
        timeline = null;
        clear(chart);
        clear(notableList);
        notable.hidden = true;
        legend.hidden = true;
        detail.textContent = "The timeline could not be loaded.";
      })
      .then(function () {
        if (mine === request) root.removeAttribute("aria-busy");
      });
  }

  // ---- Words ----

  function dateOf(day) {
    var parts = day.split("-");
    return new Date(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2]));
  }

  function shortDate(day) {
    return dateOf(day).toLocaleDateString(undefined, { day: "numeric", month: "short" });
  }

  function longDate(day) {
    return dateOf(day).toLocaleDateString(undefined, {
      weekday: "long",
      day: "numeric",
      month: "long",
    });
  }

  function plural(count, word) {
    return count + " " + word + (count === 1 ? "" : "s");
  }

  // What a day held, most serious first; `withInfo` adds the calm events' count.
  function facts(entry, withInfo) {
    var counts = entry.counts || {};
    var parts = [];
    if (counts.warning) parts.push(plural(counts.warning, "warning"));
    if (counts.notice) parts.push(plural(counts.notice, "notice"));
    if (withInfo && counts.info) parts.push(counts.info + " info");
    if (entry.reboot) parts.push("restarted");
    if (typeof entry.disk_percent === "number") parts.push("disk " + entry.disk_percent + "% full");
    return parts;
  }

  function describe(entry) {
    var parts = facts(entry, true);
    var text = longDate(entry.day) + (entry.day === timeline.today ? " (today)" : "") + ": ";
    text += parts.length ? parts.join(", ") : "no events";
    text += entry.has_report ? ". Report available." : ".";
    return text;
  }

  function isNotable(entry) {
    var counts = entry.counts || {};
    return (
      counts.warning > 0 ||
      counts.notice > 0 ||
      entry.reboot === true ||
      (typeof entry.disk_percent === "number" && entry.disk_percent >= NOTABLE_DISK_PERCENT)
    );
  }

  // ---- Drawing ----

  function element(name, className) {
    var node = document.createElement(name);
    if (className) node.className = className;
    return node;
  }

  function svg(name, attributes) {
    var node = document.createElementNS(SVG_NS, name);
    Object.keys(attributes || {}).forEach(function (key) {
      node.setAttribute(key, String(attributes[key]));
    });
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function severityClass(entry) {
    return "tl-" + (entry.highest_severity || "quiet");
  }

  function reportUrl(entry) {
    return "/goto?day=" + encodeURIComponent(entry.day);
  }

  function open(entry) {
    if (entry.has_report) window.location.assign(reportUrl(entry));
  }

  function selectedDay() {
    var match = /[?&]day=(\d{4}-\d{2}-\d{2})(?:&|$)/.exec(window.location.search);
    return match ? match[1] : null;
  }

  function draw() {
    var days = timeline.days || [];
    if (!days.length) {
      clear(chart);
      detail.textContent = "No days to show.";
      return;
    }
    var width = Math.max(chart.clientWidth, 160);
    drawnWidth = chart.clientWidth;
    var step = width / Math.max(days.length, 1);
    var gap = step >= 8 ? 2 : 1;
    var top = MARK_BAND;
    var bottom = MARK_BAND + COLUMN_HEIGHT;
    var selected = selectedDay();

    var picture = svg("svg", {
      class: "timeline-svg",
      width: width,
      height: HEIGHT,
      viewBox: "0 0 " + width + " " + HEIGHT,
      role: "group",
      "aria-label":
        "Days from " + longDate(days[0].day) + " to " + longDate(timeline.today) +
        ". Use the arrow keys to move between days; Enter opens a day's report.",
    });
    picture.setAttribute("aria-describedby", "timeline-notable-list");

    var columns = [];
    days.forEach(function (entry, index) {
      var x = index * step;
      var day = svg("g", {
        class: "tl-day " + severityClass(entry) + (entry.has_report ? " tl-has-report" : ""),
        role: entry.has_report ? "link" : "img",
        tabindex: "-1",
        "aria-label": describe(entry),
        "data-day": entry.day,
      });
      if (entry.day === timeline.today) day.setAttribute("aria-current", "date");
      // A full-height hit area, so a quiet day is as easy to reach as a busy one.
      day.appendChild(svg("rect", { class: "tl-hit", x: x, y: 0, width: step, height: bottom }));
      day.appendChild(
        svg("rect", {
          class: "tl-column",
          x: x + gap / 2,
          y: top,
          width: Math.max(step - gap, 1),
          height: COLUMN_HEIGHT,
          rx: Math.min(3, step / 4),
        })
      );
      if (entry.reboot) {
        var cx = x + step / 2;
        var size = Math.min(5, Math.max(step / 2 - 0.5, 2.5));
        day.appendChild(
          svg("path", {
            class: "tl-reboot",
            d:
              "M" + (cx - size) + " " + (top - 2 - size * 1.6) +
              " L" + (cx + size) + " " + (top - 2 - size * 1.6) +
              " L" + cx + " " + (top - 2) + " Z",
          })
        );
      }
      if (entry.day === timeline.today || entry.day === selected) {
        day.appendChild(
          svg("rect", {
            class: entry.day === timeline.today ? "tl-today" : "tl-selected",
            x: x + gap / 2 - 1.5,
            y: top - 1.5,
            width: Math.max(step - gap, 1) + 3,
            height: COLUMN_HEIGHT + 3,
            rx: Math.min(4, step / 3),
          })
        );
      }
      day.addEventListener("click", function () {
        focusDay(index);
        open(entry);
      });
      day.addEventListener("mouseenter", function () {
        detail.textContent = describe(entry);
      });
      day.addEventListener("focus", function () {
        focusIndex = index;
        detail.textContent = describe(entry);
      });
      day.addEventListener("keydown", onKey);
      picture.appendChild(day);
      columns.push(day);
    });

    drawDiskLine(picture, days, step, top);
    drawLabels(picture, days, step, width);

    // One tab stop for the whole strip (today unless a day was focused), arrows within it.
    if (focusIndex < 0 || focusIndex >= columns.length) focusIndex = columns.length - 1;
    var hadFocus = chart.contains(document.activeElement);
    columns[focusIndex].setAttribute("tabindex", "0");
    picture.addEventListener("mouseleave", function () {
      detail.textContent = describe(days[focusIndex]);
    });

    clear(chart);
    chart.appendChild(picture);
    if (hadFocus) columns[focusIndex].focus();
    detail.textContent = describe(days[focusIndex]);
    legend.hidden = false;
    root.removeAttribute("data-waiting");
    listNotable(days);

    function focusDay(index) {
      index = Math.max(0, Math.min(columns.length - 1, index));
      columns[focusIndex].setAttribute("tabindex", "-1");
      focusIndex = index;
      columns[index].setAttribute("tabindex", "0");
      columns[index].focus();
    }

    function onKey(event) {
      var keys = {
        ArrowLeft: focusIndex - 1,
        ArrowRight: focusIndex + 1,
        ArrowUp: focusIndex - 7,
        ArrowDown: focusIndex + 7,
        Home: 0,
        End: columns.length - 1,
      };
      if (event.key in keys) {
        event.preventDefault();
        focusDay(keys[event.key]);
      } else if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        open(days[focusIndex]);
      }
    }
  }

  // A thin line through the days that have a reading, broken where a day has none; a lone
  // reading is a dot. 0 % sits at the bottom of the columns, 100 % at their top.
  function drawDiskLine(picture, days, step, top) {
    var group = svg("g", { class: "tl-disk", "aria-hidden": "true" });
    // Narrow columns get smaller dots, so neighbouring readings stay apart.
    var dotRadius = Math.max(1.6, Math.min(2.8, step / 2.5));
    var run = [];
    function flush() {
      if (run.length === 1) {
        group.appendChild(
          svg("circle", { class: "tl-disk-dot", cx: run[0][0], cy: run[0][1], r: dotRadius })
        );
      } else if (run.length > 1) {
        var points = run.map(function (p) {
          return p[0].toFixed(1) + "," + p[1].toFixed(1);
        }).join(" ");
        group.appendChild(svg("polyline", { class: "tl-disk-halo", points: points }));
        group.appendChild(svg("polyline", { class: "tl-disk-line", points: points }));
      }
      run = [];
    }
    days.forEach(function (entry, index) {
      if (typeof entry.disk_percent !== "number") {
        flush();
        return;
      }
      var percent = Math.max(0, Math.min(100, entry.disk_percent));
      run.push([index * step + step / 2, top + COLUMN_HEIGHT * (1 - percent / 100)]);
    });
    flush();
    picture.appendChild(group);
  }

  function drawLabels(picture, days, step, width) {
    var y = HEIGHT - 4;
    var first = svg("text", { class: "tl-label", x: 0, y: y, "text-anchor": "start", "aria-hidden": "true" });
    first.textContent = shortDate(days[0].day);
    picture.appendChild(first);
    var last = svg("text", { class: "tl-label tl-label-today", x: width, y: y, "text-anchor": "end", "aria-hidden": "true" });
    last.textContent = "Today";
    picture.appendChild(last);
  }

  // The text alternative: every day that had a notice, a warning, a restart or a nearly full
  // disk, newest first, each linking to its report when there is one.
  function listNotable(days) {
    clear(notableList);
    var chosen = days.filter(isNotable).reverse();
    notable.hidden = false;
    notableSummary.textContent = chosen.length
      ? plural(chosen.length, "notable day") + " in the last " + days.length + " days"
      : "No notable days in the last " + days.length + " days";
    chosen.forEach(function (entry) {
      var item = element("li");
      var text = shortDate(entry.day) + ": " + facts(entry, false).join(", ");
      if (entry.has_report) {
        var link = element("a");
        link.href = reportUrl(entry);
        link.textContent = text;
        item.appendChild(link);
      } else {
        item.textContent = text;
      }
      notableList.appendChild(item);
    });
  }
})();
