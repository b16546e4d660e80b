// orvik's package against the World Magnetic Model packages of npm, in one
// Node process: their values at the official WMM2025 test points and at
// random points, and the time per point of each, measured in interleaved
// rounds (median of the rounds). Prints Markdown tables (docs/web.md).
// Usage: node bench/peers.mjs [rounds] [points]
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { Model } from '../index.js';

const require = createRequire(import.meta.url);
const rounds = Number(process.argv[2] ?? 15);
const npts = Number(process.argv[3] ?? 2000);

const peers = {};
for (const name of ['geomagnetism', 'magvar', 'geomag']) {
  try {
    peers[name] = name === 'geomag' ? await import('geomag') : require(name);
  } catch (e) {
    console.log(`(${name} does not load: ${e.message})`);
  }
}

const wmm = await Model.named('wmm2025');

// geomagnetism reads a Date as year + (time since 1 January) / 365 days.
const dateOfYear = (y) => {
  const year = Math.floor(y);
  return new Date(Date.UTC(year, 0, 1) + (y - year) * 365 * 86400000);
};

const evaluators = {
  'orvik field()': (p) => wmm.field({ latitude: p.lat, longitude: p.lon, height: p.h, time: p.year }),
};
if (peers.geomagnetism)
  evaluators.geomagnetism = (p) => {
    const r = peers.geomagnetism.model(dateOfYear(p.year)).point([p.lat, p.lon, p.h]);
    return { X: r.x, Y: r.y, Z: r.z, H: r.h, F: r.f, D: r.decl, I: r.incl };
  };
if (peers.magvar)
  evaluators.magvar = (p) => {
    const r = peers.magvar.magneticField(p.lat, p.lon, p.h, p.year);
    return { X: r.x, Y: r.y, Z: r.z, H: r.h, F: r.f, D: r.declination, I: r.inclination };
  };

// ---- Values at the official test points
const table = JSON.parse(readFileSync(new URL('../test/wmm2025_test_values.json', import.meta.url), 'utf8'));
console.log('\n| package | official WMM2025 test values matched (X, Y, Z, H to 0.1 nT, D to 0.01°) | largest difference |');
console.log('|---|---|---|');
for (const [name, f] of Object.entries(evaluators)) {
  let ok = 0, all = 0, worst = 0;
  for (const t of table.points) {
    const r = f({ lat: t.latitude, lon: t.longitude, h: t.height, year: t.year });
    for (const [k, digits] of [['X', 1], ['Y', 1], ['Z', 1], ['H', 1], ['D', 2]]) {
      ++all;
      if (r[k].toFixed(digits) === t[k].toFixed(digits)) ++ok;
      worst = Math.max(worst, Math.abs(r[k] - t[k]) / (digits === 1 ? 0.1 : 0.01));
    }
  }
  console.log(`| ${name} | ${ok} of ${all} | ${worst.toFixed(2)} of the last printed digit |`);
}

// ---- Random points: values against orvik (geomagnetism takes dates up to
// 2029-11-13 only)
let seed = 12345;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const points = [];
for (let k = 0; k < npts; ++k)
  points.push({ lat: 180 * rand() - 90, lon: 360 * rand() - 180, h: 100 * rand(), year: 2025 + 4.8 * rand() });
const sameDate = points.map((p) => ({ ...p, year: 2026.5 }));

console.log(`\n| package vs orvik, ${npts} random points (2025.0–2029.8, 0–100 km) | largest |ΔX|, |ΔY|, |ΔZ| (nT) | largest |ΔD| (°) |`);
console.log('|---|---|---|');
const ref = wmm.fieldBatch({
  latitude: points.map((p) => p.lat), longitude: points.map((p) => p.lon),
  height: points.map((p) => p.h), time: Float64Array.from(points.map((p) => p.year)),
});
for (const [name, f] of Object.entries(evaluators)) {
  if (name.startsWith('orvik')) continue;
  let dxyz = 0, dd = 0;
  points.forEach((p, k) => {
    const r = f(p);
    dxyz = Math.max(dxyz, Math.abs(r.X - ref.X[k]), Math.abs(r.Y - ref.Y[k]), Math.abs(r.Z - ref.Z[k]));
    dd = Math.max(dd, Math.abs(r.D - ref.D[k]));
  });
  console.log(`| ${name} | ${dxyz.toExponential(1)} | ${dd.toExponential(1)} |`);
}

// ---- Time per point, interleaved rounds
const timers = {};
for (const [name, f] of Object.entries(evaluators)) {
  timers[`${name}, a date per point`] = () => { for (const p of points) f(p); };
  timers[`${name}, one date`] = () => { for (const p of sameDate) f(p); };
}
if (peers.geomagnetism) {
  timers['geomagnetism, one date, model made once'] = () => {
    const m = peers.geomagnetism.model(dateOfYear(2026.5));
    for (const p of sameDate) m.point([p.lat, p.lon, p.h]);
  };
}
if (peers.geomag)
  timers['geomag (carries WMM2020), its own date'] = () => { for (const p of points) peers.geomag.field(p.lat, p.lon, p.h); };
const lat = Float64Array.from(points.map((p) => p.lat)), lon = Float64Array.from(points.map((p) => p.lon));
const hgt = Float64Array.from(points.map((p) => p.h)), yrs = Float64Array.from(points.map((p) => p.year));
timers['orvik fieldBatch(), a date per point'] = () => wmm.fieldBatch({ latitude: lat, longitude: lon, height: hgt, time: yrs });
timers['orvik fieldBatch(), one date'] = () => wmm.fieldBatch({ latitude: lat, longitude: lon, height: hgt, time: 2026.5 });

const samples = Object.fromEntries(Object.keys(timers).map((k) => [k, []]));
for (const fn of Object.values(timers)) fn(); // warm up
for (let r = 0; r < rounds; ++r)
  for (const [name, fn] of Object.entries(timers)) {
    const t0 = performance.now();
    fn();
    samples[name].push(((performance.now() - t0) * 1000) / npts);
  }
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[s.length >> 1]; };
const fastestPeer = Math.min(...Object.entries(samples).filter(([k]) => !k.startsWith('orvik') && !k.startsWith('geomag ')).map(([, v]) => median(v)));
console.log(`\n| evaluation (${npts} points a round, ${rounds} interleaved rounds, Node ${process.version}) | µs per point (median) | fastest WMM2025 peer / this |`);
console.log('|---|---|---|');
for (const [name, v] of Object.entries(samples))
  console.log(`| ${name} | ${median(v).toFixed(2)} | ${(fastestPeer / median(v)).toFixed(2)} |`);
