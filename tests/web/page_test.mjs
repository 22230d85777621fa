// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core, the page opened from disk. Every run is set against the
// native program's on the same input: the console, the status, the data
// file byte for byte; and the page must hold what a student needs with no
// network. Then the page's data files against the native ones over many
// inputs, a figure for the README.
//
// node page_test.mjs PAGE NATIVE_QUELMARIN [INPUTS]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const page_file = path.resolve(process.argv[2]), native = path.resolve(process.argv[3]);
const math_inputs = Number(process.argv[4] ?? 500);
let passed = 0, failed = 0;
const check = (name, ok, detail = "") => {
  if (ok) passed++;
  else {
    failed++;
    console.log(`FAIL: ${name}${detail ? ": " + detail : ""}`);
  }
};

// The native program on the same input, in a folder of its own.
function native_run(input) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quelmarin-native-"));
  const r = spawnSync(native, [], { cwd: dir, input: Buffer.from(input, "latin1") });
  const dat = path.join(dir, "quelmarin.dat");
  const data = fs.existsSync(dat) ? fs.readFileSync(dat) : null;
  fs.rmSync(dir, { recursive: true });
  return {
    status: r.status,
    console: (r.stdout.toString("latin1") + r.stderr.toString("latin1")).replace(/\r/g, ""),
    stderr: r.stderr.toString("latin1").replace(/\r/g, ""),
    data,
  };
}

function chromium_path() {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const p = path.join(dir, "chromium");
    if (fs.existsSync(p)) return p;
  }
  return process.env.CHROMIUM ?? "/usr/bin/chromium";
}

const browser = await chromium.launch({
  executablePath: chromium_path(),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage({ acceptDownloads: true });
const outside = [];
page.on("request", (r) => {
  if (!/^(file|blob|data):/.test(r.url())) outside.push(r.url());
});
const page_errors = [];
page.on("pageerror", (e) => { if (e.name !== "ExitStatus" && !/ExitStatus/.test(e.message)) page_errors.push(e.message); });
const url = "file://" + path.resolve(page_file);

// The console as the student reads it: what the program wrote, without the
// lines the page echoes as typed.
const shown = () => page.evaluate(() => {
  let text = "";
  for (const n of document.getElementById("consola").childNodes)
    if (!(n.nodeType === 1 && n.classList.contains("eco"))) text += n.textContent;
  return text;
});
const errors_shown = () => page.evaluate(() =>
  [...document.querySelectorAll("#consola .error")].map((e) => e.textContent).join(""));

// ---- Before anything is typed -------------------------------------------------------
const t0 = Date.now();
await page.goto(url);
await page.waitForFunction(() => document.getElementById("consola").textContent.includes("ingrese albedo"),
                           null, { timeout: 15000 });
const prompt_ms = Date.now() - t0;
const head = native_run("").console.split("ingrese albedo")[0];
check("banner and prompt before any input", (await shown()).startsWith(head + "ingrese albedo"),
      JSON.stringify(await shown()));
const structure = await page.evaluate(() => {
  const c = document.getElementById("consola");
  return {
    tag: c.tagName,
    pre: getComputedStyle(c).whiteSpace,
    fields: c.querySelectorAll("textarea, input").length + document.querySelectorAll("textarea").length,
    nbsp: c.innerHTML.includes("&nbsp;") || c.textContent.includes("\u00a0"),
    links: [...document.querySelectorAll("link, script[src], img[src], a[href]")]
      .map((e) => e.getAttribute("href") ?? e.getAttribute("src"))
      .filter((u) => /^[a-z]+:/i.test(u) && !/^(blob|data):/.test(u)),
  };
});
check("console is a <pre> of text", structure.tag === "PRE" && structure.pre === "pre" &&
      structure.fields === 0 && !structure.nbsp, JSON.stringify(structure));
check("no outside links, scripts or styles", structure.links.length === 0, structure.links.join(" "));

// ---- Runs, each set against the native program --------------------------------------
const cases = [
  { name: "worked example", lines: ["0.3,1.5"] },
  { name: "two lines", lines: ["0.3", "1.5"] },
  { name: "blanks between", lines: ["  0.3   1.5  "] },
  { name: "decimal commas", lines: ["0,3 1,5"] },
  { name: "bad value", lines: ["abc"] },
  { name: "end of input", lines: [], end: true },
  { name: "end after one value", lines: ["0.3"], end: true },
  { name: "infinity (distance 0)", lines: ["0.3,0"] },
  { name: "albedo above 1", lines: ["1.5,1.5"] },
];
let run_ms = 0;
for (const [i, c] of cases.entries()) {
  if (i > 0) {
    await page.click("#nueva");
    await page.waitForFunction(() => document.getElementById("consola").textContent.includes("ingrese albedo"));
  }
  const want = native_run(c.lines.map((l) => l + "\n").join(""));
  if (process.env.PAGE_TEST_VERBOSE) console.log("case", c.name);
  const start = Date.now();
  for (const line of c.lines) {
    await page.fill("#linea", line);
    await page.press("#linea", "Enter");
  }
  if (c.end) await page.press("#linea", "Control+d");
  await page.waitForFunction(() => document.body.dataset.status !== undefined &&
                                   document.getElementById("estado").textContent.startsWith("Terminó"),
                             null, { timeout: 15000 });
  if (want.data) await page.waitForFunction(() => document.body.dataset.drawn === "1", null, { timeout: 15000 });
  if (i === 0) run_ms = Date.now() - start;
  const status = Number(await page.evaluate(() => document.body.dataset.status));
  check(`${c.name}: status`, status === want.status, `${status}, native ${want.status}`);
  check(`${c.name}: console`, (await shown()) === want.console,
        JSON.stringify(await shown()) + " native " + JSON.stringify(want.console));
  check(`${c.name}: errors marked`, (await errors_shown()) === want.stderr, JSON.stringify(await errors_shown()));
  const has_link = await page.evaluate(() => !document.getElementById("resultado").hidden);
  check(`${c.name}: a data file when the native run writes one`, has_link === (want.data !== null));
  if (want.data) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#descarga")]);
    const got = fs.readFileSync(await download.path());
    check(`${c.name}: data file byte for byte`, Buffer.compare(got, want.data) === 0,
          `${got.length} bytes, native ${want.data.length}`);
    const picture = await page.evaluate(() => {
      const img = document.getElementById("grafico");
      return { ok: img.complete && img.naturalWidth > 0, summary: document.getElementById("resumen").textContent };
    });
    check(`${c.name}: the companion's picture`, picture.ok);
    check(`${c.name}: the companion's summary`, picture.summary.startsWith("quelmarin.dat: imagen en quelmarin.svg\n"),
          picture.summary.slice(0, 80));
    await page.evaluate(() => { delete document.body.dataset.drawn; delete document.body.dataset.status; });
  } else {
    await page.evaluate(() => { delete document.body.dataset.status; });
  }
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
      Quelmarin(m);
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
const size = fs.readdirSync(path.dirname(page_file)).reduce((n, f) => n + fs.statSync(path.join(path.dirname(page_file), f)).size, 0);
check("the page and what it loads under 5 MB", size < 5 * 1024 * 1024, `${size} bytes`);
await browser.close();

console.log(`page: ${(size / 1024 / 1024).toFixed(2)} MB; prompt shown ${prompt_ms} ms after opening; ` +
            `the worked example's run ${run_ms} ms from the first key to its picture`);
console.log(`math: ${inputs.length} inputs, ${records} records, ${differ} records differ from the native ` +
            `build's in ${files_differ} files`);
console.log(`${passed + failed} cases run in Chromium, ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
