// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard: a tile per meter, kept current by the server's event stream, each with a
// chart of its history. The stream reconnects by itself (after a restart of the logger too),
// and on every (re)connection the server first sends all meters, from which the tiles are
// rebuilt.
(function () {
  "use strict";
  const spans = [["10 min", 600], ["1 h", 3600], ["24 h", 86400]];
  const single = decodeURIComponent((location.pathname.match(/^\/meter\/([^/]+)$/) || [])[1] || "");
  const tilesEl = document.getElementById("tiles");
  const linkEl = document.getElementById("link");
  const tiles = new Map();
  let clockOffset = 0;  // server time minus this browser's, s
  let instance = null;
  window.vrxUpdates = [];  // [browser time ms, reading time s] of each live update, for the benchmark

  if (single) {
    document.body.classList.add("single");
    document.title = single + " – VRX";
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function css(name) { return getComputedStyle(document.documentElement).getPropertyValue(name).trim(); }
  function now() { return Date.now() / 1000 + clockOffset; }

  function quantity(tile, cls, label) {
    const q = el("div", "q " + cls);
    q.append(el("div", "label", label));
    const v = el("div", "value");
    const num = el("span", "num", "–");
    const unit = el("span", "unit");
    v.append(num, unit);
    q.append(v);
    tile.readouts.append(q);
    return { q: q, num: num, unit: unit };
  }

  function makeTile(m) {
    const t = { name: m.name, span: single ? 3600 : 3600, rows: [], graph: null, last: null };
    t.root = el("section", "tile");
    t.root.dataset.meter = m.name;
    const top = el("div", "top");
    const h = el("h2");
    const a = el("a", null, m.name);
    a.href = "/meter/" + encodeURIComponent(m.name);
    h.append(a);
    t.state = el("span", "state");
    top.append(h, t.state);
    t.readouts = el("div", "readouts");
    t.root.append(top, t.readouts);
    t.fwd = quantity(t, "fwd", "Forward");
    t.rfl = quantity(t, "rfl", "Reflected");
    t.vswr = quantity(t, "vswr", "VSWR");
    t.rl = quantity(t, "rl", "Return loss");
    t.alarms = el("div", "alarms");
    t.age = el("div", "age");
    t.root.append(t.alarms, t.age);
    const bar = el("div", "spans");
    bar.setAttribute("role", "group");
    bar.setAttribute("aria-label", "Chart span");
    t.buttons = spans.map(([label, s]) => {
      const b = el("button", null, label);
      b.type = "button";
      b.addEventListener("click", () => { t.span = s; pressSpan(t); loadHistory(t); });
      bar.append(b);
      return [b, s];
    });
    t.chart = el("div", "chart");
    t.root.append(bar, t.chart);
    pressSpan(t);
    return t;
  }

  function pressSpan(t) {
    for (const [b, s] of t.buttons) b.setAttribute("aria-pressed", s === t.span ? "true" : "false");
  }

  function show(q, r) {
    q.q.hidden = !r;
    if (!r) return;
    q.num.textContent = r.text;
    q.unit.textContent = r.unit;
  }

  function update(t, m) {
    t.last = m;
    const over = m.over_range && m.state === "linked";
    t.state.textContent = over ? "Overrange" : m.state_text;
    t.state.className = "state " + m.state + (over ? " over" : "");
    const r = m.reading;
    t.readouts.classList.toggle("stale", m.state !== "linked");
    show(t.fwd, r ? r.forward : { text: "–", unit: "" });
    show(t.rfl, r && r.reflected);
    show(t.vswr, r && r.vswr_text);
    show(t.rl, r && r.return_loss);
    t.alarms.textContent = m.alarms.length ? "Alarm: " + m.alarms.join(", ") : "";
    showAge(t);
  }

  function showAge(t) {
    const r = t.last && t.last.reading;
    if (!r) { t.age.textContent = "No reading yet"; return; }
    const age = Math.max(0, now() - r.time);
    t.age.textContent = "Last reading " + (age < 60 ? age.toFixed(1) + " s" :
      age < 3600 ? Math.floor(age / 60) + " min" : (age / 3600).toFixed(1) + " h") + " ago";
  }

  function point(v) { return v === null || v === undefined ? null : [v, v, v]; }

  function drawChart(t) {
    if (typeof Dygraph === "undefined") { t.chart.textContent = "Chart unavailable"; return; }
    const rows = t.rows.length ? t.rows : [[new Date(now() * 1000), null, null]];
    const opts = {
      file: rows,
      dateWindow: [(now() - t.span) * 1000, now() * 1000],
    };
    if (t.graph) { t.graph.updateOptions(opts); return; }
    t.graph = new Dygraph(t.chart, rows, Object.assign(opts, {
      labels: ["Time", "Forward W", "Reflected W"],
      customBars: true,
      connectSeparatedPoints: false,
      colors: [css("--fwd"), css("--rfl")],
      series: { "Reflected W": { axis: "y2" } },
      axes: { y2: { independentTicks: true, drawGrid: false } },
      ylabel: "Forward W",
      y2label: "Reflected W",
      axisLineColor: css("--line"),
      gridLineColor: css("--line"),
      legend: "onmouseover",
      labelsUTC: false,
      strokeWidth: 1.5,
      fillAlpha: 0.25,
      interactionModel: {},
    }));
  }

  function loadHistory(t) {
    const span = t.span;
    fetch("/api/meters/" + encodeURIComponent(t.name) + "/history?from=-" + span + "&points=1000",
      { cache: "no-store" })
      .then((r) => r.ok ? r.json() : Promise.reject(r.status))
      .then((h) => {
        if (span !== t.span) return;
        const f = h.forward_w, rf = h.reflected_w;
        t.rows = h.t.map((s, i) => [new Date(s * 1000),
          f.min[i] === null ? null : [f.min[i], (f.min[i] + f.max[i]) / 2, f.max[i]],
          rf.min[i] === null ? null : [rf.min[i], (rf.min[i] + rf.max[i]) / 2, rf.max[i]]]);
        t.loaded = Date.now();
        drawChart(t);
      })
      .catch(() => {});
  }

  // A live reading joins the chart at once; a gap starts when the meter stops delivering.
  function appendLive(t, m) {
    const r = m.reading;
    const at = now();
    if (m.state === "linked" && r) {
      const last = t.rows.length ? t.rows[t.rows.length - 1][0].getTime() / 1000 : 0;
      if (r.time <= last) return;
      t.rows.push([new Date(r.time * 1000), point(r.forward_w), point(r.reflected_w)]);
    } else {
      t.rows.push([new Date(at * 1000), null, null]);
    }
    while (t.rows.length && t.rows[0][0].getTime() / 1000 < at - t.span) t.rows.shift();
    drawChart(t);
  }

  function build(doc) {
    clockOffset = doc.time - Date.now() / 1000;
    const wanted = doc.meters.filter((m) => !single || m.name === single);
    const same = wanted.length === tiles.size && wanted.every((m) => tiles.has(m.name));
    if (!same || doc.instance !== instance) {
      tilesEl.replaceChildren();
      tiles.clear();
      for (const m of wanted) {
        const t = makeTile(m);
        tiles.set(m.name, t);
        tilesEl.append(t.root);
      }
      if (!wanted.length)
        tilesEl.append(el("p", "note", single ? "No meter named " + single + "." : "No meters."));
    }
    instance = doc.instance;
    for (const m of wanted) {
      const t = tiles.get(m.name);
      update(t, m);
      loadHistory(t);
    }
  }

  function connect() {
    const es = new EventSource("/api/events");
    es.addEventListener("hello", (e) => {
      linkEl.textContent = "Live";
      linkEl.className = "link up";
      build(JSON.parse(e.data));
    });
    es.addEventListener("meter", (e) => {
      const m = JSON.parse(e.data);
      const t = tiles.get(m.name);
      if (!t) return;
      update(t, m);
      appendLive(t, m);
      if (m.reading) window.vrxUpdates.push([Date.now(), m.reading.time]);
      if (window.vrxUpdates.length > 2000) window.vrxUpdates.shift();
    });
    es.onerror = () => {
      linkEl.textContent = "Reconnecting…";
      linkEl.className = "link down";
      // The browser tries again by itself while the stream is CONNECTING; a closed one
      // (an answer that was no event stream) is opened again here.
      if (es.readyState === EventSource.CLOSED) setTimeout(connect, 2000);
    };
  }

  setInterval(() => {
    for (const t of tiles.values()) {
      showAge(t);
      // Long spans are fetched again now and then, so their buckets stay the server's.
      if (t.span > 600 && t.loaded && Date.now() - t.loaded > 60000) loadHistory(t);
    }
  }, 500);
  connect();
})();
