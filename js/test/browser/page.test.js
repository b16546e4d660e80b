// The calculator page in headless Chromium (the system's /usr/bin/chromium,
// or CHROMIUM): opened from file:// and from a static server, a place and a
// date entered, the shown values compared with the native CLI, the map drawn
// in the worker, a screenshot saved and checked to be no blank picture.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { deviation, repo, runCli } from '../cli.js';

const web = resolve(repo, 'web');
const out = process.env.ORVIK_WEB_OUT || resolve(repo, 'build/web');
mkdirSync(out, { recursive: true });
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// A static server of web/ on a free port (no server code in the page).
function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer((req, res) => {
    const path = resolve(web, '.' + decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path.endsWith('/') || path === web ? resolve(path, 'index.html') : path;
    if (!file.startsWith(web) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
const server = await serve();
after(async () => {
  await browser.close();
  server.close();
});

async function openPage(url) {
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (e) => failures.push(e.message));
  // Nothing may leave the machine: every request is a file or this server.
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    const u = r.url();
    if (u.startsWith('file:') || u.startsWith('blob:') || u.startsWith('data:') || u.startsWith('http://127.0.0.1'))
      r.continue();
    else {
      failures.push('network request to ' + u);
      r.abort();
    }
  });
  await page.setViewport({ width: 800, height: 1300 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => Number(document.body.dataset.mapReady || 0) >= 1, { timeout: 30000 });
  return { page, failures };
}

async function enter(page, id, value) {
  await page.$eval(`#${id}`, (e, v) => (e.value = v), value);
}

const PLACES = [
  { lat: '-33.9', lon: '18.4', date: '2027-03-15', height: '1200', unit: 'm', model: 'wmm2025' },
  { lat: '69.7', lon: '18.9', date: '2003-10-30', height: '400', unit: 'km', model: 'example',
    est: '-150', ist: '-20', imfBy: '6' },
  { lat: '64.1', lon: '-21.9', date: '1965-07-01', height: '0', unit: 'km', model: 'igrf14' },
];

for (const [how, url] of [
  ['file://', () => pathToFileURL(resolve(web, 'index.html')).href],
  ['a static server', () => `http://127.0.0.1:${server.address().port}/`],
]) {
  test(`the page from ${how}: values equal the CLI, the map is drawn`, async () => {
    const { page, failures } = await openPage(url());
    for (const p of PLACES) {
      const before = await page.evaluate(() => Number(document.body.dataset.pointReady || 0));
      await enter(page, 'lat', p.lat);
      await enter(page, 'lon', p.lon);
      await enter(page, 'date', p.date);
      await enter(page, 'height', p.height);
      await page.select('#height-unit', p.unit);
      await page.select('#model', p.model); // a change computes
      if (p.est !== undefined) {
        await page.waitForFunction(() => !document.getElementById('drivers').hidden);
        await enter(page, 'est', p.est);
        await enter(page, 'ist', p.ist);
        await enter(page, 'imf-by', p.imfBy);
      }
      await page.focus('#compute');
      await page.keyboard.press('Enter');
      // Every change computes; the values shown are those of these inputs
      // once the summary names them all.
      const signed = (v) => Number(v).toFixed(3).replace('-', '−');
      const parts = [`${signed(p.lat)}°, ${signed(p.lon)}°, ${p.height} ${p.unit}, ${p.date}:`];
      if (p.est !== undefined) parts.push(`Est ${p.est}, Ist ${p.ist}, IMF-By ${p.imfBy} nT`);
      await page.waitForFunction((b, want) => Number(document.body.dataset.pointReady) > b &&
        want.every((w) => document.getElementById('summary').textContent.includes(w)), {}, before, parts);
      const shown = await page.evaluate(() => {
        const r = {};
        for (const k of ['X', 'Y', 'Z', 'F', 'H', 'D', 'I']) {
          r[k] = { value: Number(document.getElementById(`val-${k}`).dataset.value),
                   text: document.getElementById(`val-${k}`).textContent,
                   rate: Number(document.getElementById(`rate-${k}`).dataset.value) };
        }
        return r;
      });
      const km = p.unit === 'm' ? Number(p.height) / 1000 : Number(p.height);
      const drivers = p.est !== undefined ? [',est,ist,imf_by', `,${p.est},${p.ist},${p.imfBy}`] : ['', ''];
      const [row] = runCli(['--model', p.model, '--exact', '--rates'],
                           `lat,lon,height,time${drivers[0]}\n${p.lat},${p.lon},${km},${p.date}${drivers[1]}\n`);
      for (const k of Object.keys(shown)) {
        assert.ok(deviation(k, shown[k].value, row[k], row) <= 1e-12, `${k}: page ${shown[k].value}, CLI ${row[k]}`);
        const dk = 'd' + k;
        assert.ok(deviation(dk, shown[k].rate, row[dk], row) <= 1e-12, `${dk}: page ${shown[k].rate}, CLI ${row[dk]}`);
        // The text shows the value rounded (1 decimal in nT, 2 in degrees).
        const digits = k === 'D' || k === 'I' ? 2 : 1;
        assert.ok(shown[k].text.replace('−', '-').startsWith(row[k].toFixed(digits)), `${k} text ${shown[k].text}`);
      }
    }
    // The time series over the model's validity (IGRF-14 here): its table's
    // first and last rows are the CLI's values at those decimal years.
    const rows = await page.$$eval('#series-table tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.equal(rows[0][0], '1900.00');
    const last = PLACES[PLACES.length - 1];
    const ends = runCli(['--model', last.model, '--exact'],
                        `lat,lon,height,year\n${last.lat},${last.lon},0,1900\n${last.lat},${last.lon},0,${rows.at(-1)[0]}\n`);
    assert.equal(rows[0][1].replace('−', '-'), ends[0].D.toFixed(3));
    assert.equal(rows.at(-1)[1].replace('−', '-'), ends[1].D.toFixed(3));
    // A click on the map picks the place under the pointer.
    const box = await (await page.$('#map')).boundingBox();
    const ready = await page.evaluate(() => Number(document.body.dataset.pointReady));
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height * 0.25); // 90 E, 45 N
    await page.waitForFunction((b) => Number(document.body.dataset.pointReady) > b, {}, ready);
    assert.ok(Math.abs(Number(await page.$eval('#lat', (e) => e.value)) - 45) < 1);
    assert.ok(Math.abs(Number(await page.$eval('#lon', (e) => e.value)) - 90) < 1);
    // Every control has a label, and the canvases say what they show.
    const unlabelled = await page.$$eval('input, select', (els) =>
      els.filter((e) => !e.labels || e.labels.length === 0).map((e) => e.id));
    assert.deepEqual(unlabelled, []);
    assert.match(await page.$eval('#series', (c) => c.getAttribute('aria-label')), /Declination D at the place from 1900/);
    // The map of intensity through the keyboard: a new grid from the worker.
    const maps = await page.evaluate(() => Number(document.body.dataset.mapReady));
    await page.select('#map-quantity', 'F');
    await page.waitForFunction((b) => Number(document.body.dataset.mapReady) > b, {}, maps);
    const label = await page.$eval('#map', (c) => c.getAttribute('aria-label'));
    assert.match(label, /total intensity/);
    // Arrow keys on the focused map move the place.
    await page.focus('#map');
    const lat0 = Number(await page.$eval('#lat', (e) => e.value));
    await page.keyboard.press('ArrowUp');
    assert.equal(Number(await page.$eval('#lat', (e) => e.value)), lat0 + 1);
    // An error shows the message in the alert region.
    await enter(page, 'lat', '95');
    await page.click('#compute');
    await page.waitForFunction(() => !document.getElementById('error').hidden);
    assert.match(await page.$eval('#error', (e) => e.textContent), /Latitude/);
    assert.deepEqual(failures, []);
    await page.close();
  });
}

test('a model file of the user: the bundled WMM2025 file opened gives the named model values; a bad file the loader message', async () => {
  const { page, failures } = await openPage(pathToFileURL(resolve(web, 'index.html')).href);
  const read = () => page.evaluate(() => ['X', 'Y', 'Z', 'D', 'I'].map((k) => document.getElementById(`val-${k}`).dataset.value));
  const named = await read(); // WMM2025 by name, the page's defaults
  let ready = await page.evaluate(() => Number(document.body.dataset.pointReady));
  await (await page.$('#model-file')).uploadFile(resolve(repo, 'data/WMM2025.COF'));
  await page.waitForFunction((b) => Number(document.body.dataset.pointReady) > b, {}, ready);
  assert.match(await page.$eval('#model', (e) => e.selectedOptions[0].textContent), /^WMM2025\.COF \(WMM-2025, degree 12/);
  assert.deepEqual(await read(), named);
  const maps = await page.evaluate(() => Number(document.body.dataset.mapReady));
  await page.waitForFunction((b) => Number(document.body.dataset.mapReady) >= b && document.body.dataset.mapBusy === '0', {}, maps);
  // A file that is no model: the importer's message, naming the file.
  const bad = resolve(out, 'not-a-model.cof');
  writeFileSync(bad, '2025.0 WMM-2025 11/13/2024\n  1  0  -29351.8  0.0  12.0  abc\n');
  await (await page.$('#model-file')).uploadFile(bad);
  await page.waitForFunction(() => !document.getElementById('error').hidden);
  assert.match(await page.$eval('#error', (e) => e.textContent), /not-a-model\.cof/);
  assert.equal(await page.$$eval('#model option', (o) => o.length), 4);
  assert.deepEqual(failures, []);
  await page.close();
});

test('a screenshot of the page with the declination map is no blank picture', async () => {
  const { page, failures } = await openPage(pathToFileURL(resolve(web, 'index.html')).href);
  const file = resolve(out, 'calculator.png');
  const map = await page.$('#map');
  await page.screenshot({ path: file, clip: { x: 0, y: 0, width: 800, height: 1300 } });
  const mapShot = resolve(out, 'map.png');
  await map.screenshot({ path: mapShot });
  // Decode the picture in the browser and count its colours.
  const stats = await page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width, c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let notWhite = 0;
    for (let i = 0; i < d.length; i += 4) {
      colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      if (d[i] < 240 || d[i + 1] < 240 || d[i + 2] < 240) ++notWhite;
    }
    return { colours: colours.size, notWhite: notWhite / (d.length / 4), width: c.width };
  }, readFileSync(mapShot).toString('base64'));
  console.log(`# map screenshot: ${stats.colours} colours, ${(100 * stats.notWhite).toFixed(0)}% not white`);
  assert.ok(stats.colours > 200, `only ${stats.colours} colours`);
  assert.ok(stats.notWhite > 0.3, `mostly white (${stats.notWhite})`);
  assert.ok(readFileSync(file).length > 20000);
  assert.deepEqual(failures, []);
  await page.close();
});
