// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core, the page opened from disk. Every run is set against the
// native programs' on the same input: the console, the status, the data
// file, the picture, the CSV and the summary byte for byte; the explore
// panel's sliders, boxes, bodies and pinned curves against native runs of
// the text in its boxes; the single file alone in a folder, offline; a
// phone's width and a large zoom; an accessibility engine's report;
// keyboard-only use. Then the latency of a slider's drag and the page's
// data files against the native ones over many inputs, figures for the
// performance page (docs/performance.md).
//
// node page_test.mjs PAGE NATIVE_QUELMARIN [INPUTS] [SINGLE_FILE]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const page_file = path.resolve(process.argv[2]), native = path.resolve(process.argv[3]);
const native_plot = path.join(path.dirname(native), "quelmarin-plot");
const math_inputs = Number(process.argv[4] ?? 500);
const single_file = process.argv[5] ? path.resolve(process.argv[5]) : null;
const axe_source = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
let passed = 0, failed = 0;
const check = (name, ok, detail = "") => {
  if (ok) passed++;
  else {
    failed++;
    console.log(`FAIL: ${name}${detail ? ": " + detail : ""}`);
  }
};
// A long text in a report: its start and its length.
const brief = (v) => { const j = JSON.stringify(v) ?? String(v); return j.length > 4000 ? `${j.slice(0, 4000)}…(${j.length} characters)` : j; };
const same = (name, got, want) => check(name, got === want, `got ${brief(got)}, native ${brief(want)}`);
const same_bytes = (name, got, want) =>
  check(name, got !== null && want !== null && Buffer.compare(got, want) === 0,
        `${got ? got.length : "no"} bytes, native ${want ? want.length : "none"}`);

const temp = () => fs.mkdtempSync(path.join(os.tmpdir(), "quelmarin-page-"));

// The native program on the same input, in a folder of its own; with
// `plot`, the companion's arguments there after it (its image, CSV and
// summary kept too), with the files of `more` beside its data file.
function native_run(input, plot = null, more = {}) {
  const dir = temp();
  const r = spawnSync(native, [], { cwd: dir, input: Buffer.from(input, "latin1") });
  const dat = path.join(dir, "quelmarin.dat");
  const data = fs.existsSync(dat) ? fs.readFileSync(dat) : null;
  const out = {
    status: r.status,
    console: (r.stdout.toString("latin1") + r.stderr.toString("latin1")).replace(/\r/g, ""),
    stdout: r.stdout.toString("latin1"),
    stderr: r.stderr.toString("latin1").replace(/\r/g, ""),
    data,
  };
  if (plot && data) {
    for (const [name, bytes] of Object.entries(more)) fs.writeFileSync(path.join(dir, name), bytes);
    const p = spawnSync(native_plot, plot, { cwd: dir });
    out.summary = p.stdout.toString("utf8");
    out.files = {};
    for (const f of fs.readdirSync(dir)) out.files[f] = fs.readFileSync(path.join(dir, f));
  }
  fs.rmSync(dir, { recursive: true });
  return out;
}
// The two temperatures as the program prints them.
const temperatures = (stdout) => stdout.replace(/\r/g, "").trim().split("\n").pop().trim().split(/\s+/);
// The summary without the lines that say where the companion wrote.
const without_report = (s) => s.split("\n").filter((l) => !/^[^ ].*: (imagen|tabla) en /.test(l)).join("\n");
// The figures of the first block of a native summary: the lines they come from.
function native_figures(summary) {
  const block = without_report(summary).split("\n\n")[0].split("\n");
  const line = (head, after) => {
    const i = block.findIndex((l) => l.startsWith(after));
    const l = block.slice(i).find((x) => x.startsWith(head));
    return l ?? "";
  };
  const wien = (l) => l.split("; ").find((x) => x.startsWith("Wien")).replace(/^Wien /, "");
  return {
    par: block[0],
    wien_fast: wien(line("  emitida, rotador rápido: ", "pico de cada curva")),
    wien_slow: wien(line("  emitida, rotador lento: ", "pico de cada curva")),
    cross_fast: line("  rotador rápido: ", "cruce,").slice(18),
    cross_slow: line("  rotador lento: ", "cruce,").slice(17),
    ladder: block.slice(block.findIndex((l) => / escalera de temperaturas /.test(l))).join("\n").trimEnd(),
  };
}

function chromium_path() {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const p = path.join(dir, "chromium");
    if (fs.existsSync(p)) return p;
  }
  return process.env.CHROMIUM ?? "/usr/bin/chromium";
}

// Chromium's sandbox cannot start as root; for any other user it stays on.
const browser = await chromium.launch({
  executablePath: chromium_path(),
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const page_errors = [], outside = [];
async function open_page(url, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.on("request", (r) => { if (!/^(file|blob|data):/.test(r.url())) outside.push(r.url()); });
  page.on("pageerror", (e) => { if (e.name !== "ExitStatus" && !/ExitStatus/.test(e.message)) page_errors.push(e.message); });
  await page.goto(url);
  return page;
}
const url = "file://" + page_file;
const page = await open_page(url);

// The console as the student reads it: what the program wrote, without the
// lines the page echoes as typed.
const shown = (p = page) => p.evaluate(() => {
  let text = "";
  for (const n of document.getElementById("consola").childNodes)
    if (!(n.nodeType === 1 && n.classList.contains("eco"))) text += n.textContent;
  return text;
});
const errors_shown = () => page.evaluate(() =>
  [...document.querySelectorAll("#consola .error")].map((e) => e.textContent).join(""));
const text_of = (p, id) => p.evaluate((id) => document.getElementById(id).textContent, id);
const download = async (p, selector) => {
  const [d] = await Promise.all([p.waitForEvent("download"), p.click(selector)]);
  return fs.readFileSync(await d.path());
};
// What a download link holds, and the name it saves it under: Chromium
// stops a page's downloads after some ten, so past the first case the
// links are read, not clicked.
const link_bytes = (p, selector) => p.evaluate(async (s) => {
  const a = document.querySelector(s);
  const r = await fetch(a.href);
  return { name: a.download, bytes: [...new Uint8Array(await r.arrayBuffer())] };
}, selector);
const picture_bytes = (p, id) => p.evaluate(async (id) => {
  const r = await fetch(document.getElementById(id).src);
  return [...new Uint8Array(await r.arrayBuffer())];
}, id).then((a) => Buffer.from(a));
const wait_prompt = (p = page) => p.waitForFunction(
  () => document.getElementById("consola").textContent.includes("ingrese albedo"), null, { timeout: 15000 });
const wait_end = (p = page) => p.waitForFunction(
  () => document.body.dataset.status !== undefined && document.getElementById("estado").textContent.startsWith("Terminó"),
  null, { timeout: 15000 });
const wait_drawn = (p = page) => p.waitForFunction(() => document.body.dataset.drawn === "1", null, { timeout: 15000 });
const clear_marks = (p = page) => p.evaluate(() => { delete document.body.dataset.drawn; delete document.body.dataset.status; });

// ---- Before anything is typed -------------------------------------------------------
const t0 = Date.now();
await wait_prompt();
const prompt_ms = Date.now() - t0;
const head = native_run("").console.split("ingrese albedo")[0];
check("banner and prompt before any input", (await shown()).startsWith(head + "ingrese albedo"),
      JSON.stringify(await shown()));
const structure = await page.evaluate(() => {
  const c = document.getElementById("consola");
  const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return r.width > 0 && r.height > 0; };
  return {
    tag: c.tagName,
    pre: getComputedStyle(c).whiteSpace,
    fields: c.querySelectorAll("textarea, input").length + document.querySelectorAll("textarea").length,
    nbsp: c.innerHTML.includes("&nbsp;") || c.textContent.includes("\u00a0"),
    live: c.getAttribute("aria-live"),
    links: [...document.querySelectorAll("link, script[src], img[src], a[href]")]
      .map((e) => e.getAttribute("href") ?? e.getAttribute("src"))
      .filter((u) => /^[a-z]+:/i.test(u) && !/^(blob|data):/.test(u)),
    explore: ["explorar", "albedo-rango", "distancia-rango", "albedo", "distancia", "cuerpo", "fijar"].every(box),
    ranges: [...document.querySelectorAll("input[type=range]")].map((r) => [r.id, r.min, r.max, r.step]),
  };
});
check("console is a <pre> of text, announced as it grows", structure.tag === "PRE" && structure.pre === "pre" &&
      structure.fields === 0 && !structure.nbsp && structure.live === "polite", JSON.stringify(structure));
check("no outside links, scripts or styles", structure.links.length === 0, structure.links.join(" "));
check("the explore panel shown on opening", structure.explore);
same("the sliders", JSON.stringify(structure.ranges),
     JSON.stringify([["albedo-rango", "0", "1", "0.01"], ["distancia-rango", "-2", "2", "0.005"]]));
// The bodies' menu: the companion's catalogue, as the native one lists it.
await page.waitForFunction(() => document.body.dataset.cuerpos, null, { timeout: 15000 });
const listed = spawnSync(native_plot, ["--lista-cuerpos"]).stdout.toString("utf8").trim().split("\n");
same("the bodies' menu is the companion's catalogue", JSON.stringify(await page.evaluate(() =>
  [...document.querySelectorAll("#cuerpo option")].slice(1).map((o) => [o.value, o.dataset.albedo, o.dataset.distancia].join(";")))),
  JSON.stringify(listed.map((l) => { const f = l.split(";"); return [f[0], f[2], f[3]].join(";"); })));

// ---- Runs, each set against the native programs ------------------------------------
// `typed`: left in the box when the input ends (by Ctrl+D or the button).
const cases = [
  { name: "worked example", lines: ["0.3,1.5"] },
  // Lines far longer than one read of the program, read on as the native
  // program reads its terminal; the runs after them answer as usual.
  { name: "a line of 100,000 characters", lines: ["0.3" + " ".repeat(99994) + "1.5"] },
  { name: "a value of 100,000 digits", lines: ["1".repeat(100000), "1.5"] },
  { name: "100,000 letters", lines: ["x".repeat(100000)], means: "el primer valor, el albedo," },
  { name: "two lines", lines: ["0.3", "1.5"] },
  { name: "blanks between", lines: ["  0.3   1.5  "] },
  { name: "decimal commas", lines: ["0,3 1,5"] },
  { name: "bad value", lines: ["abc"], means: "el primer valor, el albedo," },
  { name: "bad distance", lines: ["0.3 x"], means: "el segundo valor, la distancia," },
  { name: "end of input", lines: [], end: "Control+d", means: "la entrada terminó" },
  { name: "end after one value", lines: ["0.3"], end: "Control+d", means: "la entrada terminó" },
  { name: "end with a pair typed (Ctrl+D)", lines: [], typed: "0.3 1.5", end: "Control+d" },
  { name: "end with one value typed (button)", lines: ["0.3"], typed: "1.5", end: "#fin" },
  { name: "end with half a pair typed (button)", lines: [], typed: "0.3", end: "#fin", means: "la entrada terminó" },
  { name: "infinity (distance 0)", lines: ["0.3,0"] },
  { name: "albedo above 1", lines: ["1.5,1.5"] },
];
let run_ms = 0;
for (const [i, c] of cases.entries()) {
  if (i > 0) {
    await page.click("#nueva");
    await wait_prompt();
  }
  const input = c.lines.map((l) => l + "\n").join("") + (c.typed ?? "");
  const want = native_run(input, ["quelmarin.dat", "--csv", "quelmarin.csv"]);
  const start = Date.now();
  for (const line of c.lines) {
    await page.fill("#linea", line);
    await page.press("#linea", "Enter");
  }
  if (c.typed) await page.fill("#linea", c.typed);
  if (c.end === "Control+d") await page.press("#linea", "Control+d");
  else if (c.end) await page.click(c.end);
  await wait_end();
  if (want.data) await wait_drawn();
  if (i === 0) run_ms = Date.now() - start;
  const status = Number(await page.evaluate(() => document.body.dataset.status));
  check(`${c.name}: status`, status === want.status, `${status}, native ${want.status}`);
  same(`${c.name}: console`, await shown(), want.console);
  same(`${c.name}: errors marked`, await errors_shown(), want.stderr);
  const meaning = await page.evaluate(() => { const e = document.getElementById("explicacion"); return e.hidden ? "" : e.textContent; });
  check(`${c.name}: a line in Spanish under an error report`,
        c.means ? meaning.startsWith("Qué significa: ") && meaning.includes(c.means) : meaning === "", meaning);
  const has_link = await page.evaluate(() => !document.getElementById("resultado").hidden);
  check(`${c.name}: a data file when the native run writes one`, has_link === (want.data !== null));
  if (want.data) {
    same(`${c.name}: the companion's summary, naming no file the student lacks`,
         await text_of(page, "resumen"), without_report(want.summary));
    same_bytes(`${c.name}: the picture shown`, await picture_bytes(page, "grafico"), want.files["quelmarin.svg"]);
    for (const [selector, name, bytes] of [["#descarga", "quelmarin.dat", want.data],
                                           ["#descarga-svg", "quelmarin.svg", want.files["quelmarin.svg"]],
                                           ["#descarga-csv", "quelmarin.csv", want.files["quelmarin.csv"]]]) {
      if (i === 0) {
        same_bytes(`${c.name}: ${name} downloaded`, await download(page, selector), bytes);
      } else {
        const got = await link_bytes(page, selector);
        same_bytes(`${c.name}: ${name} to download`, Buffer.from(got.bytes), bytes);
        same(`${c.name}: ${name} saved by its name`, got.name, name);
      }
    }
  }
  await clear_marks();
}

// The CSV with the decimal comma, as the native companion writes it.
{
  await page.click("#nueva");
  await wait_prompt();
  await page.fill("#linea", "0.3,1.5");
  await page.press("#linea", "Enter");
  await wait_drawn();
  const comma = native_run("0.3,1.5\n", ["--csv", "quelmarin.csv", "--decimal-comma"]).files["quelmarin.csv"];
  await page.check("#coma");
  await page.waitForFunction(() => document.getElementById("descarga-csv").dataset.listo === "coma");
  same_bytes("the CSV with a decimal comma", Buffer.from((await link_bytes(page, "#descarga-csv")).bytes), comma);
  await page.uncheck("#coma");
  await page.waitForFunction(() => document.getElementById("descarga-csv").dataset.listo === "punto");
  same_bytes("the CSV with a decimal point again", Buffer.from((await link_bytes(page, "#descarga-csv")).bytes),
             native_run("0.3,1.5\n", ["--csv", "quelmarin.csv"]).files["quelmarin.csv"]);
  // After the run, typing says what to do, and the text stays in the box.
  await page.fill("#linea", "0.5 2");
  await page.press("#linea", "Enter");
  check("typing after the end says to press Nueva corrida",
        (await text_of(page, "aviso")).includes("«Nueva corrida»"), await text_of(page, "aviso"));
  same("typing after the end keeps the text", await page.inputValue("#linea"), "0.5 2");
  same("typing after the end leaves the console", await shown(), native_run("0.3,1.5\n").console);
  await clear_marks();
}

// ---- Explore ------------------------------------------------------------------------
const lab_idle = (p = page) => p.waitForFunction(() => {
  const l = window.quelmarinLab;
  return !l.busy && !l.want && document.body.dataset.explorado === String(l.seq);
}, null, { timeout: 20000 });
// What the panel shows against the native runs of the text in its boxes.
async function explore_matches(name, p = page) {
  await lab_idle(p);
  const got = await p.evaluate(() => {
    const t = (id) => document.getElementById(id).textContent;
    return {
      albedo: document.getElementById("albedo").value, distance: document.getElementById("distancia").value,
      t_fast: t("cifra-t-rapido"), t_slow: t("cifra-t-lento"), par: t("cifra-par"),
      wien_fast: t("cifra-wien-rapido"), wien_slow: t("cifra-wien-lento"),
      cross_fast: t("cifra-cruce-rapido"), cross_slow: t("cifra-cruce-lento"), ladder: t("escalera"),
    };
  });
  const want = native_run(`${got.albedo} ${got.distance}\n`, ["quelmarin.dat", "-o", "x.svg"]);
  const [fast, slow] = temperatures(want.stdout);
  const f = native_figures(want.summary);
  const shortly = (v) => v.length > 40 ? `${v.slice(0, 12)}…(${v.length} characters)` : v;
  same(`${name} (${shortly(got.albedo)} ${shortly(got.distance)}): temperatures to the printed digits`,
       `${got.t_fast} ${got.t_slow}`, `${fast} K ${slow} K`);
  same(`${name}: the summary's figures`,
       JSON.stringify([got.par, got.wien_fast, got.wien_slow, got.cross_fast, got.cross_slow]),
       JSON.stringify([f.par, f.wien_fast, f.wien_slow, f.cross_fast, f.cross_slow]));
  return { got, want, figures: f };
}
// The panel's first run, on opening, is the worked example: the figures a
// student can check in the guide (docs/guia.md).
{
  const { got } = await explore_matches("explore on opening");
  same("explore on opening: the worked example's figures",
       JSON.stringify([got.par, got.wien_fast, got.wien_slow, got.cross_fast, got.cross_slow]),
       JSON.stringify(["albedo 0.3, distancia 1.5 UA", "λ = 13.92 µm", "λ = 11.70 µm", "λ = 5.684 µm", "λ = 4.686 µm"]));
}

// A slider's drag, stopped at values on the way: each stop shows what the
// native program gives for the text then in the boxes.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function drag(id, from, to, moves, stops) {
  const box = await page.locator("#" + id).boundingBox();
  const y = box.y + box.height / 2, x = (f) => box.x + 8 + (box.width - 16) * f;
  await page.mouse.move(x(from), y);
  await page.mouse.down();
  for (let k = 1; k <= moves; ++k) {
    await page.mouse.move(x(from + (to - from) * k / moves), y);
    if (stops.includes(k)) await explore_matches(`${id} dragged, stop ${stops.indexOf(k) + 1}`);
  }
  await page.mouse.up();
}
await drag("albedo-rango", 0.1, 0.8, 30, [10, 20, 30]);
await drag("distancia-rango", 0.2, 0.9, 30, [15, 30]);

// The benchmark: a drag at a hand's pace, a move each 16 ms (60 a second)
// whether or not the page has answered the last, back and forth over each
// slider; every change's time from its input event to the picture that
// answers it drawn, by the page's performance marks.
await lab_idle();
await page.evaluate(() => { performance.clearMeasures(); performance.clearMarks(); });
const seq_before = await page.evaluate(() => window.quelmarinLab.seq);
for (const id of ["albedo-rango", "distancia-rango"]) {
  const box = await page.locator("#" + id).boundingBox();
  const y = box.y + box.height / 2, x = (f) => box.x + 8 + (box.width - 16) * f;
  await page.mouse.move(x(0.2), y);
  await page.mouse.down();
  const sent = [];
  for (let k = 0; k <= 240; ++k) {
    sent.push(page.mouse.move(x(0.2 + 0.6 * Math.abs(Math.sin(k / 240 * 2 * Math.PI))), y));
    await sleep(16);
  }
  await Promise.all(sent);
  await page.mouse.up();
  await lab_idle();
}
const latency = await page.evaluate(() => performance.getEntriesByType("measure")
  .filter((m) => m.name.startsWith("respuesta-")).map((m) => m.duration));
const events = (await page.evaluate(() => window.quelmarinLab.seq)) - seq_before;
const runs_done = await page.evaluate(() => performance.getEntriesByType("mark").filter((m) => m.name.startsWith("dibujo-")).length);
check("every change of a drag answered", latency.length === events, `${latency.length} of ${events}`);
const q = (p) => { const s = [...latency].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
await explore_matches("after the drags");

// A typed value: the slider follows, the run is the boxes' text; a decimal
// comma is refused with the reason and runs nothing.
await page.fill("#distancia", "5.2");
await explore_matches("a typed distance");
check("a typed distance moves its slider", Math.abs(Number(await page.inputValue("#distancia-rango")) - Math.log10(5.2)) <= 0.0025,
      await page.inputValue("#distancia-rango"));
same("a typed distance is announced", await page.getAttribute("#distancia-rango", "aria-valuetext"), "5.2 UA");
{
  const seq = await page.evaluate(() => window.quelmarinLab.seq);
  await page.fill("#albedo", "0,3");
  check("a decimal comma said", (await text_of(page, "valores-aviso")).includes("punto decimal"), await text_of(page, "valores-aviso"));
  same("a decimal comma runs nothing", await page.evaluate(() => window.quelmarinLab.seq), seq);
  await page.fill("#albedo", "1.2");
  check("an albedo above 1 said", (await text_of(page, "valores-aviso")).includes("entre 0 y 1"));
  await page.fill("#albedo", "0.45");
  await explore_matches("a typed albedo");
  same("a typed albedo moves its slider", await page.inputValue("#albedo-rango"), "0.45");
}
// 20,000 characters in a box: a number is read whole, as the native program
// reads the same line, and what is no number is refused by the page; the
// page no wider for either, and a short value after each answers.
const no_wider = () => page.evaluate(() => document.documentElement.scrollWidth === document.documentElement.clientWidth);
for (const [box, long, means] of [["#albedo", "0.3" + "0".repeat(19997), ""],
                                  ["#distancia", "0".repeat(19997) + "2.5", ""],
                                  ["#distancia", "1e" + "0".repeat(19997) + "1", ""],
                                  ["#albedo", "x".repeat(20000), "no es un número"]]) {
  const name = `20,000 characters in ${box} (${long.slice(0, 6)}…)`;
  const seq = await page.evaluate(() => window.quelmarinLab.seq);
  await page.fill(box, long);
  if (means) {
    check(`${name}: refused with the reason`, (await text_of(page, "valores-aviso")).includes(means));
    same(`${name}: runs nothing`, await page.evaluate(() => window.quelmarinLab.seq), seq);
  } else {
    await explore_matches(name);
  }
  check(`${name}: the page no wider`, await no_wider());
  await page.fill(box, box === "#albedo" ? "0.35" : "2.5");
  await explore_matches(`${name}, then a short value`);
}

// The program's read handed more than it asked for, the whole input at
// once: it takes what its buffer holds and the rest on its next reads.
for (const input of ["0.3" + " ".repeat(20000) + "1.5\n", "x".repeat(100000) + "\n"]) {
  const name = `the whole input handed to one read (${input.slice(0, 4)}…, ${input.length} bytes)`;
  const got = await page.evaluate((input) => new Promise((resolve) => {
    const bytes = new TextEncoder().encode(input), out = ["", ""];
    let given = false;
    setTimeout(() => resolve({ status: "no end in 15 s" }), 15000);
    window.quelmarinStart(Quelmarin, {
      quelmarinRead: async () => { if (given) return new Uint8Array(0); given = true; return bytes; },
      quelmarinWrite(fd, b) { out[fd === 2 ? 1 : 0] += String.fromCharCode(...b); },
      print() {}, printErr() {},
      onExit(status) { resolve({ status, stdout: out[0], stderr: out[1] }); },
      onAbort(what) { resolve({ status: "aborted: " + what }); },
    });
  }), input);
  const want = native_run(input);
  same(`${name}: status`, got.status, want.status);
  same(`${name}: standard output`, got.stdout, want.stdout);
  same(`${name}: standard error`, (got.stderr ?? "").replace(/\r/g, ""), want.stderr);
}

// A body from the menu, each time it is chosen: its pair in the boxes, its
// run, its ladder and observed temperatures as the native companion's.
for (const body of ["marte", "luna", "marte"]) {
  const seq = await page.evaluate(() => window.quelmarinLab.seq);
  await page.selectOption("#cuerpo", body);
  const { got, figures } = await explore_matches(`the body ${body}`);
  const line = listed.find((l) => l.startsWith(body + ";")).split(";");
  same(`the body ${body}: its pair in the boxes`, `${got.albedo} ${got.distance}`, `${line[2]} ${line[3]}`);
  same(`the body ${body}: its ladder and observations`, got.ladder, figures.ladder);
  check(`the body ${body}: observed temperatures shown`, got.ladder.includes(": temperaturas observadas\n"));
  same(`the body ${body}: a run of its own`, await page.evaluate(() => window.quelmarinLab.seq), seq + 1);
  if (body === "luna") { await page.fill("#albedo", "0.2"); await lab_idle(); }
}

// A pinned curve: the companion's overlay of the pinned run and the one
// now, with the run before faint behind, the very picture the native
// companion makes of the same files.
{
  await page.click("#fijar");
  await lab_idle();
  const pinned = await page.evaluate(() => window.quelmarinLab.pinned.map((p) => [p.albedo, p.distance]));
  same("pinned: the run now", JSON.stringify(pinned), JSON.stringify([["0.250", "1.5238"]]));
  await page.fill("#distancia", "9.5726");
  await lab_idle();
  const now = native_run("0.250 9.5726\n");
  const mars = native_run("0.250 1.5238\n");
  const want = native_run("0.250 9.5726\n", ["actual.dat", "fijada-1.dat", "--anterior", "anterior.dat", "-o", "explorar.svg"],
                          { "fijada-1.dat": mars.data, "anterior.dat": mars.data, "actual.dat": now.data });
  same_bytes("pinned: the companion's overlay with the run before", await picture_bytes(page, "explorar-grafico"),
             want.files["explorar.svg"]);
  const svg = (await picture_bytes(page, "explorar-grafico")).toString("utf8");
  check("pinned: both runs and the run before in the legend",
        svg.includes(">albedo 0.25, distancia 9.5726 UA<") && svg.includes(">albedo 0.25, distancia 1.5238 UA<") &&
        svg.includes(">anterior: albedo 0.25, distancia 1.5238 UA<"), svg.match(/>[^<]*distancia[^<]*</g)?.join(" "));
  await page.click("#quitar-fijadas");
  await lab_idle();
  check("pinned curves removed", !(await picture_bytes(page, "explorar-grafico")).toString("utf8").includes("2 corridas"));
}

// ---- Every student: a phone, a large zoom, the accessibility engine --------------
async function axe_report(p, name) {
  await p.addScriptTag({ path: axe_source });
  const v = await p.evaluate(async () => {
    const r = await axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"] } });
    return r.violations.map((x) => `${x.id} (${x.impact}): ${x.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  check(`${name}: no level A or AA violation`, v.length === 0, v.join("; "));
}
await axe_report(page, "accessibility after runs");
// 375 px (a phone) and 640 px (a 1280 px window at 200 %): nothing wider
// than the screen, each control on it; the console scrolls inside itself.
for (const [width, name] of [[375, "a phone, 375 px"], [640, "200 % zoom"], [320, "320 px"]]) {
  const p = await open_page(url, { viewport: { width, height: 800 }, deviceScaleFactor: width === 640 ? 2 : 1 });
  await wait_prompt(p);
  await p.fill("#linea", "0.3,1.5");
  await p.press("#linea", "Enter");
  await wait_drawn(p);
  await lab_idle(p);
  const fit = await p.evaluate(() => {
    const w = document.documentElement.clientWidth;
    const out = [...document.querySelectorAll("input, button, select, a, img, pre, h1, h2, p, li, dl")]
      .filter((e) => e.getClientRects().length)
      .map((e) => [e.id || e.tagName, e.getBoundingClientRect()])
      .filter(([, r]) => r.left < -0.5 || r.right > w + 0.5).map(([id]) => id);
    const c = document.getElementById("consola");
    return { doc: document.documentElement.scrollWidth, w, inner: window.innerWidth, out,
             console: getComputedStyle(c).overflowX, stacked: document.getElementById("explorar").getBoundingClientRect().top >
               document.getElementById("panel-consola").getBoundingClientRect().bottom - 1 };
  });
  check(`${name}: the document as wide as the viewport`, fit.doc === fit.w && fit.w === fit.inner, JSON.stringify(fit));
  check(`${name}: every element on the screen`, fit.out.length === 0, fit.out.join(" "));
  check(`${name}: the console scrolls inside itself`, fit.console === "auto");
  check(`${name}: the explore panel under the console`, fit.stacked);
  if (width === 375) await axe_report(p, "accessibility at 375 px");
  await p.context().close();
}

// ---- The keyboard alone: a whole run, its download, the sliders ----------------
{
  const p = await open_page(url);
  await wait_prompt(p);
  await lab_idle(p);
  const focused = () => p.evaluate(() => {
    const e = document.activeElement;
    return { id: e.id, outline: getComputedStyle(e).outlineStyle, width: parseFloat(getComputedStyle(e).outlineWidth) };
  });
  same("keyboard: the input has the focus on opening", (await focused()).id, "linea");
  await p.keyboard.type("0.3,1.5");
  await p.keyboard.press("Enter");
  await wait_drawn(p);
  same("keyboard: the run's console", await shown(p), native_run("0.3,1.5\n").console);
  const tab_to = async (id) => {
    for (let k = 0; k < 40; ++k) {
      await p.keyboard.press("Tab");
      const f = await focused();
      if (f.id === id) return f;
    }
    return null;
  };
  const link = await tab_to("descarga");
  check("keyboard: the download reached, its focus visible", link && link.outline !== "none" && link.width >= 2, JSON.stringify(link));
  const [d] = await Promise.all([p.waitForEvent("download"), p.keyboard.press("Enter")]);
  same_bytes("keyboard: the data file", fs.readFileSync(await d.path()), native_run("0.3,1.5\n").data);
  const slider = await tab_to("albedo-rango");
  check("keyboard: the albedo slider reached, its focus visible", slider && slider.outline !== "none", JSON.stringify(slider));
  await p.keyboard.press("ArrowRight");
  await p.keyboard.press("ArrowRight");
  await explore_matches("keyboard: the albedo slider two steps up", p);
  same("keyboard: the albedo two steps up", await p.inputValue("#albedo"), "0.32");
  await tab_to("distancia-rango");
  await p.keyboard.press("ArrowLeft");
  await explore_matches("keyboard: the distance slider a step down", p);
  same("keyboard: the distance slider announces its value", await p.getAttribute("#distancia-rango", "aria-valuetext"),
       (await p.inputValue("#distancia")) + " UA");
  const back = await (async () => { for (let k = 0; k < 40; ++k) { await p.keyboard.press("Shift+Tab"); if ((await focused()).id === "nueva") return true; } return false; })();
  check("keyboard: back to Nueva corrida", back);
  await p.keyboard.press("Enter");
  await wait_prompt(p);
  same("keyboard: a new run from Nueva corrida", (await focused()).id, "linea");
  await p.context().close();
}

// ---- The single file, alone in a folder, offline; the two-script page alone ----
if (single_file) {
  const dir = temp();
  fs.copyFileSync(single_file, path.join(dir, "quelmarin.html"));
  const p = await open_page("file://" + path.join(dir, "quelmarin.html"), { offline: true });
  await wait_prompt(p);
  await p.fill("#linea", "0.3,1.5");
  await p.press("#linea", "Enter");
  await wait_drawn(p);
  const want = native_run("0.3,1.5\n");
  same("single file: the console", await shown(p), want.console);
  same_bytes("single file: the data file", await download(p, "#descarga"), want.data);
  await explore_matches("single file: explore", p);
  await p.context().close();
  fs.rmSync(dir, { recursive: true });
}
{
  const dir = temp();
  fs.copyFileSync(page_file, path.join(dir, "quelmarin.html"));
  const p = await open_page("file://" + path.join(dir, "quelmarin.html"));
  await p.waitForFunction(() => document.body.dataset.falta, null, { timeout: 15000 });
  check("the page without its scripts says what is missing",
        (await text_of(p, "estado")).startsWith("Falta quelmarin.js y quelmarin-plot.js"), await text_of(p, "estado"));
  await p.context().close();
  fs.rmSync(dir, { recursive: true });
}

// ---- A picture for the guide ------------------------------------------------------
if (process.env.SCREENSHOT) {
  const p = await open_page(url, { viewport: { width: 1280, height: 1240 } });
  await wait_prompt(p);
  await p.fill("#linea", "0.3,1.5");
  await p.press("#linea", "Enter");
  await wait_drawn(p);
  await p.selectOption("#cuerpo", "tierra");
  await lab_idle(p);
  await p.click("#fijar");
  await p.selectOption("#cuerpo", "venus");
  await lab_idle(p);
  await p.fill("#albedo", "0.5");
  await lab_idle(p);
  fs.mkdirSync(path.dirname(process.env.SCREENSHOT), { recursive: true });
  await p.screenshot({ path: process.env.SCREENSHOT, fullPage: false });
  await p.context().close();
}

check("nothing asked of the network", outside.length === 0, outside.join(" "));
check("no error in the page", page_errors.length === 0, page_errors.join(" | "));

// ---- Many inputs: the page's data files against the native ones ------------------
// Straight through the module, as the page runs it, with the input given at once.
let records = 0, differ = 0, files_differ = 0;
const inputs = [];
for (let k = 0; k < math_inputs; ++k) {
  const albedo = ((k * 7919) % 1000) / 1000;                 // 0 to 0.999
  const distance = 0.1 * Math.pow(400, ((k * 104729) % 1000) / 1000);  // 0.1 to 40 AU
  inputs.push(`${albedo},${distance.toPrecision(6)}\n`);
}
const files = await page.evaluate(async (inputs) => {
  const out = [];
  for (const input of inputs) {
    const bytes = new TextEncoder().encode(input);
    let given = false;
    const data = await new Promise((resolve) => {
      const m = {
        quelmarinRead: async () => { if (given) return new Uint8Array(0); given = true; return bytes; },
        quelmarinWrite() {},
        print() {}, printErr() {},
        onExit() { setTimeout(() => { try { resolve(m.FS.readFile("quelmarin.dat", { encoding: "binary" })); } catch (e) { resolve(null); } }, 0); },
      };
      window.quelmarinStart(Quelmarin, m);
    });
    let text = "";
    if (data) for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    out.push(data ? btoa(text) : null);
  }
  return out;
}, inputs);
for (const [k, input] of inputs.entries()) {
  const want = native_run(input).data;
  const got = files[k] === null ? null : Buffer.from(files[k], "base64");
  if (!want || !got) { if (want !== got) ++files_differ; continue; }
  const a = want.toString("latin1").split("\r\n"), b = got.toString("latin1").split("\r\n");
  records += a.length - 1;
  let any = false;
  for (let r = 0; r < Math.max(a.length, b.length); ++r)
    if (a[r] !== b[r]) {
      if (++differ <= 5) console.log(`math: input ${input.trim()}, record ${r + 1}: native [${a[r]}], page [${b[r]}]`);
      any = true;
    }
  if (any) ++files_differ;
}
const served = fs.readdirSync(path.dirname(page_file)).filter((f) => /\.(html|js)$/.test(f));
const size = served.reduce((n, f) => n + fs.statSync(path.join(path.dirname(page_file), f)).size, 0);
check("the page and what it loads under 5 MB", size < 5 * 1024 * 1024, `${size} bytes`);
await browser.close();

const ms = (v) => v.toFixed(1);
console.log(`page: ${(size / 1024 / 1024).toFixed(2)} MB` +
            (single_file ? ` (one file: ${(fs.statSync(single_file).size / 1024 / 1024).toFixed(2)} MB)` : "") +
            `; prompt shown ${prompt_ms} ms after opening; the worked example's run ${run_ms} ms from the first key to its picture`);
console.log(`drag: ${events} changes, ${runs_done} runs drawn, the rest replaced before they ran; from the input event ` +
            `to the picture drawn: median ${ms(q(0.5))} ms, 95th percentile ${ms(q(0.95))} ms, longest ${ms(q(1))} ms`);
console.log(`math: ${inputs.length} inputs, ${records} records, ${differ} records differ from the native ` +
            `build's in ${files_differ} files`);
console.log(`${passed + failed} cases run in Chromium, ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
