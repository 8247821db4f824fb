// The overview's snapshot control: starts a snapshot, follows it while it runs, then shows
// the outcome and refreshes the stories in place (or opens the latest ones when a past day or
// week was shown). Also sends a changed archive choice.
(function () {
  "use strict";

  var POLL_MS = 700;
  var START_TIMEOUT_MS = 15000;

  var control = document.getElementById("snapshot-control");
  var button = document.getElementById("snapshot-button");
  var progress = document.getElementById("snapshot-progress");

  // The archive pickers apply as soon as a choice changes; the Show button stays for keyboards
  // and for a page without this script.
  document.addEventListener("change", function (event) {
    var target = event.target;
    if (target && target.matches && target.matches(".picker-form select")) {
      target.form.submit();
    }
  });

  if (!control || !button || !progress) return;

  var knownStart = parseStart(control.getAttribute("data-started"));
  var requestedAt = null;
  var pollTimer = null;
  var clockTimer = null;
  var runningSince = null;
  var runningMessage = "";

  function parseStart(text) {
    var value = parseFloat(text);
    return isFinite(value) ? value : null;
  }

  function duration(seconds) {
    seconds = Math.max(0, seconds);
    if (seconds < 10) return seconds.toFixed(1) + " s";
    seconds = Math.round(seconds);
    if (seconds < 60) return seconds + " s";
    return Math.floor(seconds / 60) + " min " + (seconds % 60) + " s";
  }

  function show(state, text) {
    control.setAttribute("data-state", state);
    progress.textContent = text;
  }

  function setBusy(busy) {
    button.disabled = busy;
    if (busy) {
      button.setAttribute("aria-busy", "true");
      button.textContent = "Taking a snapshot\u2026";
    } else {
      button.removeAttribute("aria-busy");
      button.textContent = "Take a snapshot";
    }
  }

  function renderRunning() {
    var elapsed = runningSince === null ? 0 : Date.now() / 1000 - runningSince;
    show("running", runningMessage + " " + duration(Math.floor(elapsed)).replace(".0 s", " s"));
  }

  function stopTimers() {
    if (pollTimer !== null) clearTimeout(pollTimer);
    if (clockTimer !== null) clearInterval(clockTimer);
    pollTimer = null;
    clockTimer = null;
  }

  function schedulePoll() {
    pollTimer = setTimeout(poll, POLL_MS);
  }

  function fetchStatus() {
    return fetch("/snapshot/status", { cache: "no-store" }).then(function (response) {
      if (!response.ok) throw new Error("status " + response.status);
      return response.json();
    });
  }

  // Replaces every [data-refresh] region with its fresh copy from the same page.
  function refreshPage() {
    return fetch(window.location.pathname + window.location.search, { cache: "no-store" })
      .then(function (response) {
        if (!response.ok) throw new Error("page " + response.status);
        return response.text();
      })
      .then(function (html) {
        var fresh = new DOMParser().parseFromString(html, "text/html");
        document.querySelectorAll("[data-refresh]").forEach(function (region) {
          var name = region.getAttribute("data-refresh");
          var replacement = fresh.querySelector('[data-refresh="' + name + '"]');
          if (replacement) region.replaceWith(document.importNode(replacement, true));
        });
        document.dispatchEvent(new CustomEvent("hushlog:refreshed"));
      });
  }

  function finish(state) {
    stopTimers();
    knownStart = state.started_ts;
    setBusy(false);
    if (state.status === "success") {
      var took = state.finished_ts && state.started_ts ? state.finished_ts - state.started_ts : 0;
      show("success", state.message + " Took " + duration(took) + ".");
      // A past day or week on show is not what the snapshot wrote: the latest reports are, and
      // the overview without a selection shows them, with the job's outcome.
      if (window.location.search) {
        window.location.assign("/");
        return;
      }
      refreshPage().catch(function () {
        show("success", state.message + " Reload the page to see the new reports.");
      });
    } else {
      show("error", state.message);
    }
  }

  function poll() {
    pollTimer = null;
    fetchStatus()
      .then(function (state) {
        var isNewRun = state.started_ts !== null && state.started_ts !== knownStart;
        if (state.status === "running") {
          runningSince = state.started_ts;
          runningMessage = state.message;
          setBusy(true);
          renderRunning();
          if (clockTimer === null) clockTimer = setInterval(renderRunning, 1000);
          if (isNewRun || requestedAt !== null) requestedAt = null;
          schedulePoll();
        } else if (isNewRun) {
          finish(state);
        } else if (requestedAt !== null && Date.now() - requestedAt > START_TIMEOUT_MS) {
          stopTimers();
          setBusy(false);
          show("error", "The snapshot did not start. Please try again.");
        } else if (requestedAt !== null) {
          schedulePoll();
        } else {
          stopTimers();
          setBusy(false);
        }
      })
      .catch(function () {
        stopTimers();
        setBusy(false);
        show("error", "The dashboard did not answer. Please try again.");
      });
  }

  button.addEventListener("click", function () {
    if (button.disabled) return;
    setBusy(true);
    show("running", "Starting a snapshot\u2026");
    requestedAt = Date.now();
    fetch("/snapshot/run", { method: "POST", cache: "no-store" })
      .then(function (response) {
        if (response.status !== 204) throw new Error("run " + response.status);
        poll();
      })
      .catch(function () {
        requestedAt = null;
        setBusy(false);
        show("error", "The snapshot could not be started. Please try again.");
      });
  });

  // A snapshot started elsewhere (another window, before a reload) is followed as well.
  if (control.getAttribute("data-status") === "running") {
    knownStart = null;
    poll();
  }
})();
