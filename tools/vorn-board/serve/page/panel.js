// The front panel: the board's state from the server's stream (/api/events),
// drawn on the board's own clock. Output changes carry their board time; they
// are played back a fixed delay behind the board, so a lamp flashes exactly as
// the history says, whatever the network and the frame rate do.
"use strict";

const PLAY_DELAY_MS = 80;       // behind the board: the server reads its rings every 5 ms
const KEEP_HISTORY_MS = 120000; // the analyser's memory
const RECENT_SRAM_MS = 3000;
const JOURNAL_ROWS = 1000;
const SRAM_VIEW_BYTES = 256;

const $ = (selector, root = document) => root.querySelector(selector);
const el = (tag, attributes = {}, ...children) => {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === "class") node.className = value;
    else if (key === "text") node.textContent = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
};
const bit = (word, n) => (word >>> (n - 1)) & 1;

const panel = {
  layout: null,
  offsetMs: null,        // performance.now() - board ms, as small as the stream has shown
  shownOutputs: 0,       // the word drawn now
  pendingOutputs: [],    // changes not yet drawn: {t, word}
  outputTrace: [],       // {t, word}: every change, board ms
  inputTrace: [],        // {t, word}: contacts, board ms (0 = made)
  reported: 0xffffffff,
  contacts: 0xffffffff,
  meters: [],
  hoppers: [],
  held: new Set(),
  sramWrites: [],        // {bankMask, address, length, at: performance.now()}
};
window.vornPanel = panel;  // for people and tests at the console

// ---- board time -------------------------------------------------------------

function noteBoardTime(boardMs) {
  const offset = performance.now() - boardMs;
  // The stream always comes after the board; a far later board time means the
  // clock was reset or moved by hand: follow it.
  if (panel.offsetMs === null || offset < panel.offsetMs || offset > panel.offsetMs + 2000) panel.offsetMs = offset;
}
const displayTime = () => performance.now() - panel.offsetMs - PLAY_DELAY_MS;

// ---- building the page -------------------------------------------------------

function entry(part, n) { return (panel.layout && panel.layout[part] && panel.layout[part][String(n)]) || {}; }

function buildLamps() {
  const grid = $("#lamps");
  for (let n = 1; n <= 32; n++) {
    const info = entry("lamps", n);
    const lamp = el("div", { class: "lamp", "data-lamp": n, "data-on": "0", title: `output ${n}: ${info.name}` },
      el("div", { class: "bulb" }), el("span", { class: "name", text: `${n} ${info.name}` }));
    if (info.color) lamp.querySelector(".bulb").style.setProperty("--lit", info.color);
    placeOnCabinet(lamp, info) || grid.append(lamp);
  }
}

function buildSwitches() {
  const grid = $("#switches");
  for (let n = 1; n <= 32; n++) {
    const info = entry("switches", n);
    const button = el("button", { class: "switch", "data-switch": n, "data-made": "0", "data-contacts": "0",
      "data-held": "0", title: `switch ${n}: ${info.name}` },
      el("span", { class: "name", text: `${n} ${info.name}` }),
      el("span", { class: "key", text: info.key ? `[${info.key}]` : "" }));
    button.addEventListener("click", (event) => {
      const hold = event.shiftKey || $("#switch-hold-mode").checked;
      hold ? toggleHold(n) : pulse(n);
    });
    placeOnCabinet(button, info) || grid.append(button);
  }
  document.addEventListener("keydown", (event) => {
    if (event.target.matches("input, select, textarea") || event.repeat) return;
    for (let n = 1; n <= 32; n++) {
      const key = entry("switches", n).key;
      if (key && key.toLowerCase() === event.key.toLowerCase()) {
        event.shiftKey ? toggleHold(n) : pulse(n);
        event.preventDefault();
      }
    }
  });
}

function placeOnCabinet(node, info) {
  const background = panel.layout && panel.layout.background;
  if (!background || info.x === undefined || info.y === undefined) return false;
  node.style.left = `${info.x}px`;
  node.style.top = `${info.y}px`;
  $("#cabinet").append(node);
  return true;
}

function buildCabinet() {
  const background = panel.layout.background;
  if (!background) return;
  const cabinet = $("#cabinet");
  cabinet.style.backgroundImage = `url(${background.url})`;
  cabinet.style.width = `${background.width || 640}px`;
  cabinet.style.height = `${background.height || 400}px`;
  $("#cabinet-section").hidden = false;
}

// ---- acting on the board -----------------------------------------------------

async function post(path) {
  const response = await fetch(path, { method: "POST" });
  const answer = await response.json();
  if (!response.ok) console.warn(path, answer.error);
  return answer;
}
function pulse(n) { return post(`/api/switch/${n}/pulse?ms=${entry("switches", n).pulse_ms || 100}`); }
function toggleHold(n) {
  const hold = !panel.held.has(n);
  hold ? panel.held.add(n) : panel.held.delete(n);
  $(`[data-switch="${n}"]`).dataset.held = hold ? "1" : "0";
  return post(`/api/switch/${n}/${hold ? "made" : "open"}`);
}

// ---- state from the stream ---------------------------------------------------

function applyState(state) {
  document.body.dataset.board = state.board;
  $("#board-name").textContent = `board "${state.board}"`;
  noteBoardTime(state.now_ns / 1e6);
  panel.pendingOutputs = [];
  panel.shownOutputs = state.outputs;
  panel.outputTrace.push({ t: state.now_ns / 1e6, word: state.outputs });
  drawOutputs();
  applyInputs({ t_ns: state.now_ns, reported: state.inputs.reported, contacts: state.inputs.contacts });
  panel.meters = state.meters;
  panel.hoppers = state.hoppers;
  drawMeters();
  drawHoppers();
  applyDevice(state.device);
  fillSramBanks(state.sram.banks);
}

function applyOutputs(changes) {
  for (const change of changes) {
    const t = change.t_ns / 1e6;
    noteBoardTime(t);
    panel.pendingOutputs.push({ t, word: change.new });
    const trace = panel.outputTrace;
    trace.push({ t, word: change.new });
    if (trace.length > 1 && trace[trace.length - 2].t > t) trace.sort((a, b) => a.t - b.t);
  }
}

function applyInputs(inputs) {
  panel.reported = inputs.reported;
  panel.contacts = inputs.contacts;
  panel.inputTrace.push({ t: inputs.t_ns / 1e6, word: inputs.contacts });
  for (let n = 1; n <= 32; n++) {
    const button = $(`[data-switch="${n}"]`);
    button.dataset.made = bit(inputs.reported, n) ? "0" : "1";
    button.dataset.contacts = bit(inputs.contacts, n) ? "0" : "1";
  }
}

function applyDevice(device) {
  $("#banner-no-device").hidden = device.registered;
}

function updateById(list, key, items) {
  for (const item of items) {
    const index = list.findIndex((known) => known[key] === item[key]);
    index >= 0 ? (list[index] = item) : list.push(item);
  }
}

// ---- drawing -----------------------------------------------------------------

const lampElements = [];
function drawOutputs() {
  const word = panel.shownOutputs;
  for (let n = 1; n <= 32; n++) {
    const lamp = lampElements[n] || (lampElements[n] = $(`[data-lamp="${n}"]`));
    const on = bit(word, n) ? "1" : "0";
    if (lamp.dataset.on !== on) {
      lamp.dataset.on = on;
      lamp.classList.toggle("on", on === "1");
    }
  }
  for (const coil of document.querySelectorAll("[data-meter-coil]")) {
    const meter = panel.meters[Number(coil.dataset.meterCoil)];
    coil.dataset.on = meter && meter.output && bit(word, meter.output) ? "1" : "0";
  }
}

function drawMeters() {
  const box = $("#meters");
  for (const meter of panel.meters) {
    const named = panel.layout && panel.layout.meters && panel.layout.meters[String(meter.meter)];
    const wanted = meter.wired || (named && named.x !== undefined) || meter.count > 0;
    let row = $(`[data-meter-row="${meter.meter}"]`);
    if (!wanted) { if (row) row.remove(); continue; }
    if (!row) {
      row = el("div", { class: "meter", "data-meter-row": meter.meter },
        el("span", { class: "counter", "data-meter": meter.meter, "data-count": "0" }),
        el("span", { class: "coil", "data-meter-coil": meter.meter, "data-on": "0", title: "coil" }),
        el("span", { class: "label" }));
      box.append(row);
    }
    const counter = $("[data-meter]", row);
    counter.dataset.count = meter.count;
    showCounter(counter, String(meter.count).padStart(7, "0"));
    $(".label", row).textContent = `${entry("meters", meter.meter).name} (output ${meter.output || "–"}` +
      `${meter.short_pulses ? `, ${meter.short_pulses} short pulses` : ""})`;
  }
  if (!box.children.length) box.textContent = "no meter is wired";
  else if (box.firstChild.nodeType === Node.TEXT_NODE) box.firstChild.remove();
}

// A mechanical counter: one wheel a digit; a wheel that moves rolls in.
function showCounter(counter, digits) {
  while (counter.children.length < digits.length) counter.prepend(el("span", { class: "wheel", text: "0" }));
  const wheels = [...counter.children].slice(-digits.length);
  wheels.forEach((wheel, i) => {
    if (wheel.textContent === digits[i]) return;
    wheel.textContent = digits[i];
    wheel.classList.remove("roll");
    void wheel.offsetWidth;  // restarts the animation
    wheel.classList.add("roll");
  });
}

function drawHoppers() {
  const box = $("#hoppers");
  for (const hopper of panel.hoppers) {
    let card = $(`[data-hopper="${hopper.hopper}"]`);
    if (!hopper.fitted) { if (card) card.remove(); continue; }
    if (!card) card = buildHopper(hopper.hopper, box);
    const h = hopper.hopper;
    $(`[data-motor="${h}"]`, card).dataset.running = hopper.motor_on ? "1" : "0";
    $(`[data-motor="${h}"]`, card).textContent = hopper.motor_on ? "motor running" : "motor stopped";
    $(`[data-sensor="${h}"]`, card).dataset.made = hopper.sensor_made ? "1" : "0";
    $(`[data-sensor="${h}"]`, card).textContent = `sensor (switch ${hopper.sensor_switch}) ${hopper.sensor_made ? "made" : "open"}`;
    $(`[data-coins-left="${h}"]`, card).textContent = hopper.bottomless ? "bottomless" : `${hopper.coins_left} coins left`;
    $(`[data-coins-out="${h}"]`, card).textContent = `${hopper.coins_out} coins out`;
    $(".jammed", card).hidden = !hopper.jammed;
  }
  const empty = $("#hoppers-none");
  if (empty) empty.hidden = panel.hoppers.some((hopper) => hopper.fitted);
}

function buildHopper(h, box) {
  const card = el("div", { class: "hopper", "data-hopper": h },
    el("strong", { text: entry("hoppers", h).name }),
    el("div", { class: "facts" },
      el("span", { class: "motor", "data-motor": h, "data-running": "0" }),
      el("span", { class: "sensor", "data-sensor": h, "data-made": "0" }),
      el("span", { "data-coins-left": h }), el("span", { "data-coins-out": h }),
      el("span", { class: "jammed", text: "JAMMED" })));
  const actions = el("div");
  for (const action of ["fill", "empty", "jam", "unjam"]) {
    const button = el("button", { "data-hopper-action": action, text: action });
    button.addEventListener("click", () => post(`/api/hopper/${h}/${action}`).then((hopper) => {
      if (hopper.hopper !== undefined) { updateById(panel.hoppers, "hopper", [hopper]); drawHoppers(); }
    }));
    actions.append(button);
  }
  card.append(actions);
  box.append(card);
  return card;
}

// Every frame: the output changes whose board time has come.
function frame() {
  if (panel.offsetMs !== null) {
    const now = displayTime();
    let changed = false;
    while (panel.pendingOutputs.length && panel.pendingOutputs[0].t <= now) {
      panel.shownOutputs = panel.pendingOutputs.shift().word;
      changed = true;
    }
    if (changed) drawOutputs();
    drawTrace(now);
  }
  requestAnimationFrame(frame);
}

// ---- the logic analyser ------------------------------------------------------

const trace = {
  windowMs: 2000,
  paused: null,         // the end time while paused
  cursor: null,         // board ms under the mouse
  marks: [],            // up to two board ms
  channels: [],         // {kind: "output"|"switch", n}
};
const ROW_HEIGHT = 22, LABEL_WIDTH = 110, AXIS_HEIGHT = 18;
panel.trace = trace;
// Where board time t and channel row `row` are drawn, in page coordinates (for tests).
panel.tracePoint = (t, row) => {
  const rect = $("#trace").getBoundingClientRect();
  const { start, end, plot } = trace.view;
  return { x: rect.left + LABEL_WIDTH + ((t - start) / (end - start)) * plot, y: rect.top + AXIS_HEIGHT + row * ROW_HEIGHT + ROW_HEIGHT / 2 };
};

function buildTraceChannels() {
  const box = $("#trace-channels");
  const wanted = (panel.layout && panel.layout.trace) || {};
  if (wanted.seconds) trace.windowMs = wanted.seconds * 1000;
  const outputs = wanted.outputs || [1, 2, 3, 4, 5, 6, 7, 8];
  const switches = wanted.switches || [];
  for (const kind of ["output", "switch"]) {
    for (let n = 1; n <= 32; n++) {
      const box_ = el("input", { type: "checkbox", [`data-trace-${kind}`]: n });
      box_.checked = (kind === "output" ? outputs : switches).includes(n);
      box_.addEventListener("change", chooseChannels);
      const name = entry(kind === "output" ? "lamps" : "switches", n).name;
      box.append(el("label", { title: name }, box_, ` ${kind === "output" ? "out" : "sw"} ${n}`));
    }
  }
  chooseChannels();
}

function chooseChannels() {
  trace.channels = [];
  for (const kind of ["output", "switch"]) {
    for (const box of document.querySelectorAll(`[data-trace-${kind}]`)) {
      if (box.checked) trace.channels.push({ kind, n: Number(box.getAttribute(`data-trace-${kind}`)) });
    }
  }
  $("#trace").height = AXIS_HEIGHT + ROW_HEIGHT * Math.max(1, trace.channels.length);
}

// The level of a channel over [from, to]: [{t, level}], starting at `from`.
function levels(channel, from, to) {
  const list = channel.kind === "output" ? panel.outputTrace : panel.inputTrace;
  const levelOf = (word) => channel.kind === "output" ? bit(word, channel.n) : 1 - bit(word, channel.n);
  let i = 0;
  while (i + 1 < list.length && list[i + 1].t <= from) i++;
  const steps = [{ t: from, level: list.length ? levelOf(list[i].word) : 0 }];
  for (i = i + 1; i < list.length && list[i].t <= to; i++) {
    const level = levelOf(list[i].word);
    if (level !== steps[steps.length - 1].level) steps.push({ t: list[i].t, level });
  }
  return steps;
}

function drawTrace(now) {
  const canvas = $("#trace");
  const width = canvas.clientWidth;
  if (canvas.width !== width) canvas.width = width;
  const end = trace.paused ?? now;
  const start = end - trace.windowMs;
  const plot = width - LABEL_WIDTH;
  const x = (t) => LABEL_WIDTH + ((t - start) / trace.windowMs) * plot;
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.font = "11px Liberation Mono, monospace";
  drawAxis(g, start, end, x);
  trace.channels.forEach((channel, row) => {
    const top = AXIS_HEIGHT + row * ROW_HEIGHT;
    const name = entry(channel.kind === "output" ? "lamps" : "switches", channel.n).name;
    g.fillStyle = "#8a8d96";
    g.fillText(`${channel.kind === "output" ? "O" : "S"}${channel.n} ${name}`.slice(0, 15), 4, top + 15);
    g.strokeStyle = channel.kind === "output" ? "#ffb000" : "#4fa3ff";
    g.beginPath();
    const high = top + 4, low = top + ROW_HEIGHT - 4;
    const steps = levels(channel, start, end);
    steps.forEach((step, i) => {
      const y = step.level ? high : low;
      if (i === 0) g.moveTo(x(step.t), y); else { g.lineTo(x(step.t), steps[i - 1].level ? high : low); g.lineTo(x(step.t), y); }
    });
    g.lineTo(x(end), steps[steps.length - 1].level ? high : low);
    g.stroke();
  });
  g.strokeStyle = "#fc6";
  for (const mark of trace.marks) { g.beginPath(); g.moveTo(x(mark), 0); g.lineTo(x(mark), canvas.height); g.stroke(); }
  if (trace.cursor !== null) {
    g.strokeStyle = "#fff6";
    g.beginPath(); g.moveTo(x(trace.cursor), 0); g.lineTo(x(trace.cursor), canvas.height); g.stroke();
  }
  trace.view = { start, end, plot };
}

function drawAxis(g, start, end, x) {
  const span = end - start;
  const step = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000].find((s) => span / s <= 10) || 60000;
  g.fillStyle = "#8a8d96";
  g.strokeStyle = "#333";
  for (let t = Math.ceil(start / step) * step; t <= end; t += step) {
    g.beginPath(); g.moveTo(x(t), AXIS_HEIGHT - 4); g.lineTo(x(t), g.canvas.height); g.stroke();
    g.fillText(`${((t - end) / 1000).toFixed(step < 1000 ? 3 : 1)} s`, x(t) + 2, 11);
  }
  $("#trace-window").textContent = `window ${(span / 1000).toFixed(span < 1000 ? 2 : 1)} s`;
}

// The board time under the mouse, moved to the nearest edge of its row within 6 px.
function timeAt(event) {
  const canvas = $("#trace");
  const rect = canvas.getBoundingClientRect();
  const px = event.clientX - rect.left, py = event.clientY - rect.top;
  const { start, end, plot } = trace.view;
  let t = start + ((px - LABEL_WIDTH) / plot) * (end - start);
  const channel = trace.channels[Math.floor((py - AXIS_HEIGHT) / ROW_HEIGHT)];
  if (channel) {
    const near = (6 / plot) * (end - start);
    for (const step of levels(channel, start, end).slice(1)) {
      if (Math.abs(step.t - t) < near) { t = step.t; break; }
    }
  }
  return t;
}

function readout() {
  const [a, b] = trace.marks;
  const text = [];
  if (trace.cursor !== null && trace.view) text.push(`cursor ${((trace.cursor - trace.view.end) / 1000).toFixed(4)} s`);
  if (b !== undefined) text.push(`Δ ${Math.abs(b - a).toFixed(1)} ms`);
  else if (a !== undefined) text.push("click a second edge");
  $("#trace-readout").textContent = text.join("   ") || "click two edges to measure";
}

function setUpTrace() {
  const canvas = $("#trace");
  canvas.addEventListener("mousemove", (event) => { if (trace.view) { trace.cursor = timeAt(event); readout(); } });
  canvas.addEventListener("mouseleave", () => { trace.cursor = null; readout(); });
  canvas.addEventListener("click", (event) => {
    if (!trace.view) return;
    if (trace.paused === null) trace.paused = trace.view.end;  // measuring holds the picture still
    $("#trace-pause").textContent = "run";
    trace.marks = trace.marks.length >= 2 ? [timeAt(event)] : [...trace.marks, timeAt(event)];
    readout();
  });
  canvas.addEventListener("wheel", (event) => { event.preventDefault(); zoom(event.deltaY < 0 ? 0.5 : 2); });
  $("#trace-zoom-in").addEventListener("click", () => zoom(0.5));
  $("#trace-zoom-out").addEventListener("click", () => zoom(2));
  $("#trace-pause").addEventListener("click", () => {
    trace.paused = trace.paused === null ? displayTime() : null;
    if (trace.paused === null) trace.marks = [];
    $("#trace-pause").textContent = trace.paused === null ? "pause" : "run";
    readout();
  });
}

function zoom(factor) { trace.windowMs = Math.min(KEEP_HISTORY_MS, Math.max(20, trace.windowMs * factor)); }

function forgetOldHistory() {
  if (panel.offsetMs === null) return;
  const before = displayTime() - KEEP_HISTORY_MS;
  for (const list of [panel.outputTrace, panel.inputTrace]) {
    let drop = 0;
    while (drop + 1 < list.length && list[drop + 1].t < before) drop++;
    list.splice(0, drop);
  }
}

// ---- SRAM --------------------------------------------------------------------

let sramTimer = null;
function fillSramBanks(banks) {
  const select = $("#sram-bank");
  if (select.options.length === banks) return;
  const chosen = select.value || String((panel.layout.sram && panel.layout.sram.bank) || 0);
  select.replaceChildren(...Array.from({ length: banks }, (_, b) => el("option", { value: b, text: b })));
  select.value = chosen < banks ? chosen : "0";
  loadSram();
}

function sramAddress() {
  const value = Number($("#sram-address").value);
  return Number.isFinite(value) && value >= 0 ? Math.floor(value / 16) * 16 : 0;
}

// The layout's named SRAM fields (little-endian numbers), e.g. the game's credits.
async function loadSramFields() {
  const fields = (panel.layout.sram && panel.layout.sram.fields) || [];
  const box = $("#sram-fields");
  for (const [i, field] of fields.entries()) {
    const size = field.size || 4;
    const response = await fetch(`/api/sram/${field.bank ?? panel.layout.sram.bank ?? 0}?address=${field.address}&length=${size}`);
    if (!response.ok) continue;
    const hex = (await response.json()).hex;
    let value = 0n;
    for (let b = size - 1; b >= 0; b--) value = (value << 8n) | BigInt(parseInt(hex.substr(2 * b, 2), 16));
    let row = $(`[data-sram-field="${i}"]`, box);
    if (!row) {
      row = el("div", { "data-sram-field": i }, el("span", { class: "label", text: `${field.name}: ` }), el("strong"));
      box.append(row);
    }
    $("strong", row).textContent = String(value);
    row.dataset.value = String(value);
  }
}

async function loadSram() {
  loadSramFields();
  const bank = Number($("#sram-bank").value || 0), address = sramAddress();
  const response = await fetch(`/api/sram/${bank}?address=${address}&length=${SRAM_VIEW_BYTES}`);
  const view = await response.json();
  const pre = $("#sram-view");
  if (!response.ok) { pre.textContent = view.error; return; }
  const now = performance.now();
  const recent = panel.sramWrites.filter((w) => now - w.at < RECENT_SRAM_MS && (w.bankMask >> bank) & 1);
  const rows = [];
  for (let row = 0; row < view.length; row += 16) {
    const line = el("div", {}, `${(address + row).toString(16).padStart(8, "0")}  `);
    for (let i = row; i < Math.min(row + 16, view.length); i++) {
      const a = address + i;
      const cell = el("span", { "data-sram-address": a, text: view.hex.substr(2 * i, 2) });
      if (recent.some((w) => a >= w.address && a < w.address + w.length)) cell.className = "recent";
      line.append(cell, " ");
    }
    rows.push(line);
  }
  pre.replaceChildren(...rows);
}

function noteSramWrites(writes) {
  const now = performance.now();
  for (const w of writes) panel.sramWrites.push({ bankMask: w.bank_mask, address: w.address, length: w.length, at: now });
  panel.sramWrites = panel.sramWrites.filter((w) => now - w.at < RECENT_SRAM_MS);
  scheduleSramLoad();
}

function scheduleSramLoad() {
  if (sramTimer) return;
  sramTimer = setTimeout(() => { sramTimer = null; loadSram(); }, 100);
}

function setUpSram() {
  $("#sram-bank").addEventListener("change", loadSram);
  $("#sram-address").addEventListener("change", loadSram);
  const page = (direction) => {
    $("#sram-address").value = "0x" + Math.max(0, sramAddress() + direction * SRAM_VIEW_BYTES).toString(16);
    loadSram();
  };
  $("#sram-prev").addEventListener("click", () => page(-1));
  $("#sram-next").addEventListener("click", () => page(1));
  const start = panel.layout.sram;
  if (start && start.address !== undefined) $("#sram-address").value = "0x" + start.address.toString(16);
  // Bytes stop being recent without a write: redraw now and then while some are.
  setInterval(() => { if (panel.sramWrites.length) noteSramWrites([]); }, 1000);
}

// ---- journal -----------------------------------------------------------------

function journalText(entry) {
  const details = ["op", "select", "data", "command", "port_mask", "enable", "debounce", "bit_mask", "bank_mask", "address", "length"]
    .filter((key) => entry[key] !== undefined)
    .map((key) => `${key}=${typeof entry[key] === "number" && key !== "length" && key !== "debounce" ? "0x" + entry[key].toString(16) : entry[key]}`);
  return [entry.seq, entry.time_s.toFixed(6), `pid ${entry.pid}`, entry.request, entry.access,
    `status ${entry.status}${entry.injected ? " (injected)" : ""}`, details.join(" ")];
}

function isInputRead(entry) { return entry.request === "PORT" && entry.access === "GET"; }

function addJournal(entries) {
  const body = $("#journal tbody");
  const filter = $("#journal-filter").value.toLowerCase();
  const noReads = $("#journal-no-reads").checked;
  for (const entry of entries) {
    const row = el("tr", { "data-journal-seq": entry.seq, class: entry.status ? "failed" : "" });
    if (isInputRead(entry)) row.dataset.read = "1";
    for (const cell of journalText(entry)) row.append(el("td", { text: String(cell) }));
    row.hidden = (noReads && row.dataset.read) || (filter && !row.textContent.toLowerCase().includes(filter));
    body.prepend(row);
  }
  while (body.rows.length > JOURNAL_ROWS) body.lastChild.remove();
}

function filterJournal() {
  const filter = $("#journal-filter").value.toLowerCase();
  const noReads = $("#journal-no-reads").checked;
  for (const row of $("#journal tbody").rows) {
    row.hidden = Boolean((noReads && row.dataset.read) || (filter && !row.textContent.toLowerCase().includes(filter)));
  }
}

// ---- the stream --------------------------------------------------------------

function connect() {
  const stream = new EventSource("/api/events");
  const on = (name, handle) => stream.addEventListener(name, (message) => handle(JSON.parse(message.data)));
  on("state", applyState);
  on("outputs", (data) => applyOutputs(data.changes));
  on("inputs", applyInputs);
  on("meters", (data) => { updateById(panel.meters, "meter", data.meters); drawMeters(); drawOutputs(); });
  on("hoppers", (data) => { updateById(panel.hoppers, "hopper", data.hoppers); drawHoppers(); });
  on("device", applyDevice);
  on("journal", (data) => addJournal(data.entries));
  on("sram_write", (data) => noteSramWrites(data.writes));
  stream.addEventListener("open", () => {
    document.body.dataset.connected = "1";
    $("#connection").textContent = "live";
  });
  stream.addEventListener("error", () => {
    document.body.dataset.connected = "0";
    $("#connection").textContent = "reconnecting…";
  });
}

async function loadHistory() {
  const history = await (await fetch("/api/history")).json();
  panel.outputTrace.unshift(...history.outputs.map((c) => ({ t: c.t_ns / 1e6, word: c.new })));
}

async function start() {
  panel.layout = await (await fetch("/api/layout")).json();
  document.title = `${panel.layout.name} · front panel`;
  $("#cabinet-name").textContent = panel.layout.name;
  buildCabinet();
  buildLamps();
  buildSwitches();
  $("#hoppers").append(el("span", { id: "hoppers-none", text: "no hopper is fitted" }));
  buildTraceChannels();
  setUpTrace();
  setUpSram();
  $("#journal-filter").addEventListener("input", filterJournal);
  $("#journal-no-reads").addEventListener("change", filterJournal);
  await loadHistory();
  connect();
  setInterval(forgetOldHistory, 5000);
  requestAnimationFrame(frame);
}

start();
