// Plays the web build in Debian's chromium (headless, WebGL 2 through SwiftShader) with phone
// profiles, through Playwright: node check.js SITE_DIR NATIVE_TRACE OUT_DIR [NAME_FILTER]
// Each check opens the page afresh; the last line says how many passed and failed.
'use strict';
const { chromium, devices } = require('playwright-core');
const fs = require('fs');
const http = require('http');
const path = require('path');

const [site, nativeTrace, out, only] = process.argv.slice(2);
const chromiumPath = process.env.GLOAM_CHROMIUM || '/usr/bin/chromium';
// Generous limits: a loaded 2-core machine draws slowly in software.
const LONG = 600000;

// A static server for the site on the loopback, as any static server would serve it.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.json': 'application/json' };
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(site, path.normalize(name).replace(/^(\.\.[/\\])+/, ''));
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(data);
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Phone profiles: touch, a mobile viewport and a device pixel ratio of 3.
const portrait = { ...devices['Pixel 7'], viewport: { width: 360, height: 640 }, deviceScaleFactor: 3 };
const landscape = { ...portrait, viewport: { width: 640, height: 360 } };

function closeEnough(a, b, where) {
  if (typeof a === 'number' && typeof b === 'number') {
    if (Math.abs(a - b) <= 1e-5 * Math.max(1, Math.abs(a), Math.abs(b))) return null;
    return `${where}: ${a} vs ${b}`;
  }
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length !== b.length) return `${where}: ${a.length} items vs ${b.length}`;
    for (let i = 0; i < a.length; ++i) {
      const d = closeEnough(a[i], b[i], `${where}[${i}]`);
      if (d) return d;
    }
    return null;
  }
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    for (const k of keys) {
      if (!(k in a) || !(k in b)) return `${where}.${k}: only on one side`;
      const d = closeEnough(a[k], b[k], `${where}.${k}`);
      if (d) return d;
    }
    return null;
  }
  return a === b ? null : `${where}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`;
}

class Page {
  constructor(browser, base, profile) { this.browser = browser; this.base = base; this.profile = profile; }
  async open(query, init) {
    this.context = this.context || await this.browser.newContext(this.profile);
    this.page = await this.context.newPage();
    this.logs = [];
    this.page.on('console', m => this.logs.push(m.text()));
    this.page.on('pageerror', e => this.logs.push('page error: ' + e.message));
    if (init) await this.page.addInitScript(init);
    await this.page.goto(`${this.base}/index.html${query ? '?' + query : ''}`);
    await this.page.waitForFunction(() => window.Module && Module.gloam && Module.gloam.frame >= 1,
                                    null, { timeout: LONG, polling: 100 });
    return this.page;
  }
  // Waits until the game has stepped `n` more frames, so that input given before is applied.
  async frames(n) {
    const at = await this.page.evaluate(() => Module.gloam.frame);
    await this.page.waitForFunction(t => Module.gloam.frame >= t, at + n, { timeout: LONG, polling: 50 });
  }
  async close() { if (this.context) await this.context.close(); this.context = null; }
}

const checks = [];
function check(name, body) { checks.push({ name, body }); }

check('the tour in the page traces what gloam run traces', async (browser, base) => {
  const p = new Page(browser, base, landscape);
  const page = await p.open('input=/content/tour.json&fast&memory-prefs&trace=/trace.jsonl');
  await page.waitForFunction(() => Module.gloam.done, null, { timeout: LONG, polling: 250 });
  const web = (await page.evaluate(() => FS.readFile('/trace.jsonl', { encoding: 'utf8' })))
    .split('\n').filter(Boolean);
  const stats = await page.evaluate(() => Module.gloam);
  fs.writeFileSync(path.join(out, 'tour.web.trace.jsonl'), web.join('\n') + '\n');
  fs.writeFileSync(path.join(out, 'tour.web.stats.json'), JSON.stringify(stats, null, 1));
  await p.close();
  const native = fs.readFileSync(nativeTrace, 'utf8').split('\n').filter(Boolean);
  for (let i = 0; i < Math.max(web.length, native.length); ++i) {
    if (i >= web.length) throw new Error(`the page's trace ends at line ${i + 1}; gloam run's goes on: ${native[i]}`);
    if (i >= native.length) throw new Error(`the page's trace goes on at line ${i + 1}: ${web[i]}`);
    const d = closeEnough(JSON.parse(native[i]), JSON.parse(web[i]), `line ${i + 1}`);
    if (d) throw new Error(`${d}\n  gloam run: ${native[i]}\n  page:      ${web[i]}`);
  }
  return `${web.length} lines alike; ${stats.frames} frames at ${stats.stepMs.toFixed(3)} ms each`;
});

(async () => {
  fs.mkdirSync(out, { recursive: true });
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'],
  });
  let passed = 0, failed = 0;
  for (const c of checks) {
    if (only && !c.name.includes(only)) continue;
    try {
      const note = await c.body(browser, base);
      ++passed;
      console.log(`ok: ${c.name}${note ? ' (' + note + ')' : ''}`);
    } catch (e) {
      ++failed;
      console.log(`FAILED: ${c.name}\n  ${String(e && e.stack || e).split('\n').join('\n  ')}`);
    }
  }
  await browser.close();
  server.close();
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch(e => { console.log(String(e && e.stack || e)); process.exit(1); });
