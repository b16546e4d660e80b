// Writes web/land.js, the coastlines the calculator page draws on its map:
// the arcs of the land outline of Natural Earth 1:110m (public domain), as
// the npm package world-atlas 2.0.2 redistributes it (land-110m.json,
// TopoJSON), decoded to longitude/latitude lines rounded to 0.1 degree.
// Usage (in js/, after npm ci): node tools/make_land.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const topo = JSON.parse(readFileSync(require.resolve('world-atlas/land-110m.json'), 'utf8'));
const [sx, sy] = topo.transform.scale, [tx, ty] = topo.transform.translate;
const lines = topo.arcs.map((arc) => {
  let x = 0, y = 0;
  const out = [];
  for (const [dx, dy] of arc) {
    x += dx;
    y += dy;
    out.push(Math.round((x * sx + tx) * 10) / 10, Math.round((y * sy + ty) * 10) / 10);
  }
  return out;
});
const text =
  '// Coastlines of Natural Earth 1:110m (public domain), from world-atlas 2.0.2\n' +
  '// land-110m.json; written by js/tools/make_land.mjs. Each line is lon, lat, lon, lat, ...\n' +
  'var ORVIK_LAND = ' + JSON.stringify(lines) + ';\n';
writeFileSync(new URL('../../web/land.js', import.meta.url), text);
console.log(`web/land.js: ${lines.length} lines, ${text.length} bytes`);
