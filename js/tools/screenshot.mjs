// Writes docs/web_calculator.png, the picture of the calculator page in the
// README: the page in headless Chromium (/usr/bin/chromium, or CHROMIUM)
// from file://, the results and the declination map, scaled to 60 % with 16 levels a colour channel.
// Usage (in js/, after npm ci and bash build.sh): node tools/screenshot.mjs
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const repo = resolve(fileURLToPath(import.meta.url), '../../..');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
const page = await browser.newPage();
await page.setViewport({ width: 800, height: 1400 });
await page.goto(pathToFileURL(resolve(repo, 'web/index.html')).href);
await page.waitForFunction(() => Number(document.body.dataset.mapReady || 0) >= 1);
const top = await page.$eval('#results-title', (e) => e.getBoundingClientRect().top - 8);
const bottom = await page.$eval('#map-help', (e) => e.getBoundingClientRect().bottom + 8);
const shot = await page.screenshot({ clip: { x: 0, y: top, width: 800, height: bottom - top }, encoding: 'base64' });
const small = await page.evaluate(async (data) => {
  const img = new Image();
  img.src = 'data:image/png;base64,' + data;
  await img.decode();
  const c = document.createElement('canvas');
  c.width = Math.round(img.width * 0.6);
  c.height = Math.round(img.height * 0.6);
  const ctx = c.getContext('2d');
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, 0, 0, c.width, c.height);
  // Fewer colours (16 levels a channel) keep the file small.
  const d = ctx.getImageData(0, 0, c.width, c.height);
  for (let i = 0; i < d.data.length; ++i) if (i % 4 !== 3) d.data[i] = Math.min(255, Math.round(d.data[i] / 17) * 17);
  ctx.putImageData(d, 0, 0);
  return c.toDataURL('image/png').split(',')[1];
}, shot);
writeFileSync(resolve(repo, 'docs/web_calculator.png'), Buffer.from(small, 'base64'));
console.log(`docs/web_calculator.png: ${Buffer.from(small, 'base64').length} bytes`);
await browser.close();
