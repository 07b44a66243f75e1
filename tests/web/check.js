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
  async close() { if (this.context) await this.context.close(); this.context = null; this.cdp = null; }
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
  // The figures: the page's frame (the game's own work, Session steps) against the native one.
  let ratio = '';
  const times = path.join(out, 'native-times.json');
  if (fs.existsSync(times)) {
    const t = JSON.parse(fs.readFileSync(times, 'utf8'));
    const nativeMs = (t.tourNs - t.startNs) / 1e6 / stats.frames;
    ratio = `; native ${nativeMs.toFixed(4)} ms, ${(stats.stepMs / nativeMs).toFixed(1)}x`;
  }
  return `${web.length} lines alike; ${stats.frames} frames at ${stats.stepMs.toFixed(4)} ms each${ratio}`;
});

// ---------------------------------------------------------------- the page played by touch

// The page's own view of what lies where (CSS pixels, origin top left).
async function layout(page) {
  return JSON.parse(await page.evaluate(() => Module.ccall('gloam_web_layout', 'string', [], [])));
}
async function traceOf(page) {
  return (await page.evaluate(() => FS.readFile('/trace.jsonl', { encoding: 'utf8' })))
    .split('\n').filter(Boolean).map(l => JSON.parse(l));
}
// Waits (in game frames, never on the clock) until the trace has a line `match` accepts.
async function waitForTrace(p, match, what, frames = 600) {
  for (let waited = 0; waited < frames; waited += 10) {
    const hit = (await traceOf(p.page)).find(match);
    if (hit) return hit;
    await p.frames(10);
  }
  throw new Error(`no trace line for ${what} within ${frames} frames`);
}
const centre = r => [(r[0] + r[2]) / 2, (r[1] + r[3]) / 2];
function picture(lay, name) {
  const found = lay.pictures.find(q => q.object.endsWith(name));
  if (!found) throw new Error(`no on-screen picture ${name}: ${JSON.stringify(lay.pictures)}`);
  return found.rect;
}
async function event(page, kind, body) {
  await page.evaluate(([k, b]) => Module.ccall('gloam_web_event', null, ['string', 'string'], [k, b]),
                      [kind, JSON.stringify(body)]);
}
// Several fingers at once through the browser's own touch events (CDP): each call gives the
// fingers down now; one left out of a move has lifted, an end lifts them all.
async function fingers(p, type, points) {
  p.cdp = p.cdp || await p.page.context().newCDPSession(p.page);
  await p.cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y, id]) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 })),
  });
}
const scenePage = (scene, extra = '') => `scene=${scene}&memory-prefs&trace=/trace.jsonl${extra}`;

check('a tap on the Interact button opens the door in reach', async (browser, base) => {
  const p = new Page(browser, base, landscape);
  const page = await p.open(scenePage('GalleryRange'));
  await event(page, 'teleport', { object: '/Player', rotation: [0, 90, 0] });
  await waitForTrace(p, l => l.ev === 'shooter.interactable' && l.target === '/SideDoor', 'the door in reach');
  const [x, y] = centre(picture(await layout(page), 'InteractButton'));
  await page.touchscreen.tap(x, y);
  await waitForTrace(p, l => l.ev === 'door.state' && l.obj === '/SideDoor' && l.state === 'opening',
                     'the side door opening');
  await p.close();
});

check('two fingers on Fire1 hold it until the last one lifts', async (browser, base) => {
  const p = new Page(browser, base, landscape);
  const page = await p.open(scenePage('GalleryRange'));
  const r = picture(await layout(page), 'FireButton');
  const [x, y] = centre(r);
  const a = [x - 10, y, 1], b = [x + 10, y + 5, 2];
  await fingers(p, 'touchStart', [a]);
  await fingers(p, 'touchStart', [a, b]);
  await waitForTrace(p, l => l.ev === 'button' && l.name === 'Fire1' && l.held, 'Fire1 held');
  await waitForTrace(p, l => l.ev === 'shooter.fire', 'the pistol firing');
  // One finger lifts: the other still holds the button.
  await fingers(p, 'touchMove', [b]);
  await p.frames(30);
  if ((await traceOf(page)).some(l => l.ev === 'button' && l.name === 'Fire1' && !l.held))
    throw new Error('Fire1 was released while a finger still lay on it');
  await fingers(p, 'touchEnd', []);
  await waitForTrace(p, l => l.ev === 'button' && l.name === 'Fire1' && !l.held, 'Fire1 released');
  await p.close();
});

check("the gallery switcher's arrows change scenes by tap", async (browser, base) => {
  const p = new Page(browser, base, portrait);
  const page = await p.open(scenePage('GalleryCorridor'));
  await p.frames(5);
  const buttons = (await layout(page)).gui.filter(g => g.button).map(g => g.rect);
  if (buttons.length < 2) throw new Error(`the switcher shows ${buttons.length} buttons`);
  buttons.sort((u, v) => u[0] - v[0]);
  const [x, y] = centre(buttons[buttons.length - 1]);
  await page.touchscreen.tap(x, y);
  await waitForTrace(p, l => l.ev === 'scene.active' && l.name === 'GalleryRange', 'GalleryRange by the right arrow');
  await p.close();
});

check('a finger drags the workshop crate', async (browser, base) => {
  const p = new Page(browser, base, landscape);
  const page = await p.open(scenePage('GalleryWorkshop'));
  await p.frames(5);
  const where = async () => JSON.parse(await page.evaluate(() => Module.ccall('gloam_web_position', 'string', ['string'], ['/Crate'])));
  const before = await where();
  const lay = await layout(page);
  const [w, h] = lay.canvas;
  await fingers(p, 'touchStart', [[w / 2, h / 2, 1]]);
  await p.frames(3);
  for (let i = 1; i <= 6; ++i) {
    await fingers(p, 'touchMove', [[w / 2 + i * 20, h / 2 - i * 5, 1]]);
    await p.frames(2);
  }
  await fingers(p, 'touchEnd', []);
  await p.frames(3);
  const after = await where();
  if (Math.hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]) < 0.2)
    throw new Error(`the crate stayed at ${before} (now ${after})`);
  await p.close();
  return `moved from ${before.map(v => v.toFixed(2))} to ${after.map(v => v.toFixed(2))}`;
});

check('the first tap starts the sound', async (browser, base) => {
  const p = new Page(browser, base, portrait);
  const page = await p.open(scenePage('GalleryRange'));
  const before = await page.evaluate(() => Module.gloam.sound);
  const [x, y] = centre(picture(await layout(page), 'FireButton'));
  await page.touchscreen.tap(x, y);
  await waitForTrace(p, l => l.ev === 'audio.oneshot' && l.clip === 'pistol_shot', 'a shot heard');
  const after = await page.evaluate(() => Module.gloam.sound);
  await p.close();
  if (before !== undefined) throw new Error('the sound started before any touch');
  if (after !== 1) throw new Error(`no sound after the first tap (${after})`);
});

// ---------------------------------------------------------------- storage

check('the language and the saved game survive a reload', async (browser, base) => {
  const p = new Page(browser, base, portrait);
  let page = await p.open('trace=/trace.jsonl');
  await p.frames(5);
  const control = async name => {
    const c = (await layout(page)).controls.find(k => k.object.endsWith('/' + name));
    if (!c) throw new Error(`no control ${name} on the menu`);
    return centre(c.rect);
  };
  const pref = key => page.evaluate(k => Module.ccall('gloam_web_pref', 'string', ['string'], [k]), key);
  await page.touchscreen.tap(...await control('Russian'));
  await waitForTrace(p, l => l.ev === 'prefs.set' && l.value === 'ru', 'the language stored');
  await page.touchscreen.tap(...await control('NewGame'));
  await waitForTrace(p, l => l.ev === 'prefs.set' && /save/i.test(l.key), 'a saved game', 1200);
  await p.frames(10);
  const before = await traceOf(page);
  const saved = before.filter(l => l.ev === 'prefs.set' && /save/i.test(l.key)).pop().key;
  const languageBefore = await pref('Language');
  // The store's last copy into IndexedDB has finished (a person's reload comes later still).
  await page.waitForFunction(() => Module.gloam.syncs > 0 && !Module.gloam.syncing && !Module.gloam.syncPending,
                             null, { timeout: LONG, polling: 50 });
  await page.reload();
  await page.waitForFunction(() => Module.gloam && Module.gloam.frame >= 5, null, { timeout: LONG, polling: 100 });
  const language = await pref('Language');
  const slot = await pref(saved);
  await p.close();
  if (language !== 'ru')
    throw new Error(`after a reload the language is '${language}' (before: '${languageBefore}'; ` +
                    before.filter(l => l.ev.startsWith('prefs')).map(l => JSON.stringify(l)).join(' ') + ')');
  if (!slot) throw new Error(`after a reload the saved game ${saved} is gone`);
  return `Language=ru, ${saved}: ${slot.length} bytes`;
});

check('a storage the browser refuses leaves the game playing with a warning', async (browser, base) => {
  const p = new Page(browser, base, portrait);
  const page = await p.open('trace=/trace.jsonl', () => {
    Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } });
  });
  await p.frames(10);
  const warning = await page.evaluate(() => document.getElementById('warning').textContent);
  const shown = await page.evaluate(() => getComputedStyle(document.getElementById('warning')).display !== 'none');
  await p.close();
  if (!shown || !/storage/.test(warning)) throw new Error(`no visible warning (shown ${shown}: '${warning}')`);
  return warning;
});

// ---------------------------------------------------------------- phone layouts

function overlaps(rects) {
  const bad = [];
  for (let i = 0; i < rects.length; ++i)
    for (let j = i + 1; j < rects.length; ++j) {
      const [a, b] = [rects[i].rect, rects[j].rect];
      if (a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5)
        bad.push(`${rects[i].object} over ${rects[j].object}`);
    }
  return bad;
}
for (const [name, profile] of [['portrait', portrait], ['landscape', landscape]]) {
  check(`the menu in ${name} keeps its controls on screen and apart`, async (browser, base) => {
    const p = new Page(browser, base, profile);
    const page = await p.open('memory-prefs');
    await p.frames(5);
    const lay = await layout(page);
    lay.firstFrameMs = await page.evaluate(() => Module.gloam.firstFrameMs);
    await page.screenshot({ path: path.join(out, `menu-${name}.png`) });
    await p.close();
    const [w, h] = lay.canvas;
    const off = lay.controls.filter(c => c.rect[0] < -0.5 || c.rect[1] < -0.5 || c.rect[2] > w + 0.5 || c.rect[3] > h + 0.5)
      .map(c => c.object);
    const problems = [...off.map(o => `${o} off screen`), ...overlaps(lay.controls)];
    if (problems.length) throw new Error(problems.join('; '));
    return `${lay.controls.length} controls; first frame ${Math.round(lay.firstFrameMs)} ms after the page's start`;
  });
}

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
