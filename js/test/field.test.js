// The package against the native command-line evaluator (the same points,
// every element and rate), the official WMM2025 test values, and its own
// batch, series and grid paths.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { Model, OrvikError, dayFromTime } from '../index.js';
import { deviation, repo, runCli, random } from './cli.js';

const NAMES = ['X', 'Y', 'Z', 'F', 'H', 'D', 'I'];
const RATES = ['dX', 'dY', 'dZ', 'dF', 'dH', 'dD', 'dI'];

// Random points over the globe, the poles and heights from -1 to 1000 km,
// at times inside (and a few outside) the model's range.
function points(seed, n, from, to) {
  const r = random(seed);
  const p = { latitude: [], longitude: [], height: [], year: [] };
  for (let k = 0; k < n; ++k) {
    const lat = k === 0 ? 90 : k === 1 ? -90 : k === 2 ? 89.99999 : 180 * r() - 90;
    p.latitude.push(lat);
    p.longitude.push(540 * r() - 180);
    p.height.push(k % 7 === 0 ? 0 : 1001 * r() - 1);
    p.year.push(from - 1 + (to - from + 2) * r());
  }
  return p;
}

function csvOf(p, drivers) {
  let s = 'lat,lon,height,year' + (drivers ? ',est,ist,imf_by' : '') + '\n';
  for (let k = 0; k < p.latitude.length; ++k) {
    s += `${p.latitude[k]},${p.longitude[k]},${p.height[k]},${p.year[k]}`;
    if (drivers) s += `,${drivers.est[k]},${drivers.ist[k]},${drivers.imfBy[k]}`;
    s += '\n';
  }
  return s;
}

// The largest deviation from the CLI's --exact output over all values.
function compareWithCli(model, cliModel, p, drivers) {
  const rows = runCli(['--model', cliModel, '--exact', '--rates'], csvOf(p, drivers));
  const got = model.fieldBatch({ ...p, time: Float64Array.from(p.year), ...(drivers ?? {}) },
                               { rates: true });
  assert.equal(rows.length, p.latitude.length);
  let worst = 0, where = '', same = 0, all = 0;
  rows.forEach((row, k) => {
    for (const name of NAMES.concat(RATES)) {
      const d = deviation(name, got[name][k], row[name], row);
      ++all;
      if (Object.is(got[name][k], row[name])) ++same;
      if (!(d <= worst)) {
        worst = d;
        where = `${name} at point ${k}: ${got[name][k]} vs ${row[name]}`;
      }
    }
  });
  return { worst, where, same: same / all };
}

test('every element and rate equals the CLI within 1e-12 of the field (WMM2025, IGRF-14, example)', async () => {
  const cases = [
    ['wmm2025', 'wmm2025', 2025, 2030],
    ['igrf14', 'igrf14', 1900, 2030],
    ['example', 'example', 1990, 2020],
  ];
  for (const [name, cliName, from, to] of cases) {
    const model = await Model.named(name);
    const p = points(name.length * 7919, 400, from, to);
    let drivers;
    if (name === 'example') {
      const r = random(17);
      drivers = { est: [], ist: [], imfBy: [] };
      for (let k = 0; k < 400; ++k) {
        drivers.est.push(k % 5 === 0 ? 9999 : 100 * r() - 50);
        drivers.ist.push(20 * r() - 10);
        drivers.imfBy.push(10 * r() - 5);
      }
    }
    const { worst, where, same } = compareWithCli(model, cliName, p, drivers);
    console.log(`# ${name}: largest deviation from the CLI ${worst.toExponential(2)} (${where || 'all equal'}); ` +
                `${(100 * same).toFixed(1)}% of the values the same bits`);
    assert.ok(worst <= 1e-12, `${name}: ${where}`);
    model.dispose();
  }
});

test('the official WMM2025 test values to their printed digits', async () => {
  const model = await Model.named('wmm2025');
  const table = JSON.parse(readFileSync(resolve(repo, 'js/test/wmm2025_test_values.json'), 'utf8'));
  for (const t of table.points) {
    const f = model.field({ latitude: t.latitude, longitude: t.longitude, height: t.height, time: t.year });
    for (const [k, digits] of [['X', 1], ['Y', 1], ['Z', 1], ['H', 1], ['D', 2]])
      assert.equal(f[k].toFixed(digits), t[k].toFixed(digits), `${k} at ${JSON.stringify(t)}`);
  }
});

test('a batch on typed arrays, a series and an exact grid give the bits of single points', async () => {
  const model = await Model.named('igrf14');
  const lats = Float64Array.of(-90, -45.5, 0, 12.25, 89.9);
  const lons = Float64Array.of(-180, -10, 0, 77.7, 359);
  const batch = model.fieldBatch({ latitude: lats, longitude: lons, height: 0.5, time: '2021-03-04T05:06Z' },
                                 { rates: true });
  for (let k = 0; k < lats.length; ++k) {
    const one = model.field({ latitude: lats[k], longitude: lons[k], height: 0.5, time: '2021-03-04T05:06Z' },
                            { rates: true });
    for (const n of NAMES.concat(RATES)) assert.equal(batch[n][k], one[n], `${n} ${k}`);
  }
  const years = Float64Array.of(1900, 1955.5, 2000, 2024.99, 2029.9);
  const s = model.series({ latitude: 47, longitude: 8, height: 0.4 }, years);
  for (let k = 0; k < years.length; ++k) {
    const one = model.field({ latitude: 47, longitude: 8, height: 0.4, time: years[k] });
    for (const n of NAMES) assert.equal(s[n][k], one[n]);
  }
  const g = model.grid({ latitudes: lats, longitudes: lons, height: 10, time: 2020.5 });
  const r = model.grid({ latitudes: lats, longitudes: lons, height: 10, time: 2020.5 }, { method: 'regrouped' });
  assert.equal(g.nlat, 5);
  assert.equal(g.nlon, 5);
  for (let i = 0; i < 5; ++i)
    for (let j = 0; j < 5; ++j) {
      const one = model.field({ latitude: lats[i], longitude: lons[j], height: 10, time: 2020.5 });
      for (const n of ['X', 'Y', 'Z', 'F']) {
        assert.equal(g[n][i * 5 + j], one[n], `grid ${n} ${i} ${j}`);
        assert.ok(Math.abs(r[n][i * 5 + j] - one[n]) <= 1e-13 * one.F, `regrouped ${n}`);
      }
    }
  // Heights in metres and feet are the same points in km.
  const m = model.field({ latitude: 10, longitude: 20, height: 1500, time: 2020 }, { heightUnit: 'm' });
  const km = model.field({ latitude: 10, longitude: 20, height: 1.5, time: 2020 });
  assert.equal(m.X, km.X);
});

test('times: decimal years, ISO texts and Dates name the same days as the library', async () => {
  assert.equal(await dayFromTime(2005.0), 1826.25);
  assert.equal(await dayFromTime('2000-01-02T12:00Z'), 1.5);
  assert.equal(await dayFromTime(new Date(Date.UTC(2000, 0, 2, 12))), 1.5);
  const model = await Model.named('wmm2025');
  const a = model.field({ latitude: 1, longitude: 2, time: '2026-07-01' });
  const b = model.field({ latitude: 1, longitude: 2, time: new Date('2026-07-01T00:00:00Z') });
  assert.deepEqual(a, b);
  assert.equal(model.field({ latitude: 1, longitude: 2, time: 2031 }).validity, 1);
});

test('errors are thrown Errors with the library message', async () => {
  const bad = [
    [() => Model.named('nosuch'), 38, /no model named 'nosuch'/],
    [() => Model.fromText('not a model\n', 'x.cof'), 40, /x\.cof/],
  ];
  for (const [fn, status, re] of bad) {
    await assert.rejects(fn, (e) => e instanceof OrvikError && e instanceof Error && e.status === status && re.test(e.message));
  }
  const model = await Model.named('wmm2025');
  const throwsWith = (fn, re) => assert.throws(fn, (e) => e instanceof Error && re.test(e.message));
  throwsWith(() => model.field({ latitude: 91, longitude: 0, time: 2025 }), /latitude 91 out of range/);
  throwsWith(() => model.field({ latitude: 0, longitude: 0, height: -7000, time: 2025 }), /below the Earth's centre/);
  throwsWith(() => model.field({ latitude: 0, longitude: 0, time: '2025-13-01' }), /cannot read the time "2025-13-01"/);
  throwsWith(() => model.fieldBatch({ latitude: [1, 2, 3], longitude: [1, 2], time: 2025 }), /longitude has 2 values for a batch of 3/);
  throwsWith(() => model.command('NO IMFBY_IND'), /Illegal command string/);
  throwsWith(() => model.field({ latitude: 0, longitude: 0, time: 2025 }, { part: 'core' }), /part "core" unknown/);
  // NaN in, NaN out (no throw), like the CLI.
  assert.ok(Number.isNaN(model.field({ latitude: NaN, longitude: 0, time: 2025 }).X));
  model.dispose();
  throwsWith(() => model.field({ latitude: 0, longitude: 0, time: 2025 }), /disposed/);
});

test('a model from text: the bundled WMM2025 file read from disk gives the named model bits', async () => {
  const text = readFileSync(resolve(repo, 'data/WMM2025.COF'), 'utf8');
  const a = await Model.fromText(text, 'WMM2025.COF');
  const b = await Model.named('wmm2025');
  const p = { latitude: 33, longitude: -117, height: 0.3, time: 2028.2 };
  assert.deepEqual(a.field(p, { rates: true }), b.field(p, { rates: true }));
  assert.equal(a.degree, 12);
  assert.equal(a.validFrom, 2025);
  assert.equal(a.validTo, 2030);
});

test('the example model: drivers change the field, and a grid with drivers gives the bits of points', async () => {
  const model = await Model.named('example');
  const place = { latitude: 69.7, longitude: 18.9, height: 400, time: '2003-10-30' };
  const drivers = { est: -150, ist: -20, imfBy: 6 };
  const quiet = model.field(place), active = model.field({ ...place, ...drivers });
  assert.ok(Math.abs(quiet.X - active.X) > 10);
  const lats = [69.7, -10], lons = [18.9, 200];
  const g = model.grid({ latitudes: lats, longitudes: lons, height: 400, time: '2003-10-30', ...drivers });
  for (let i = 0; i < 2; ++i)
    for (let j = 0; j < 2; ++j) {
      const one = model.field({ ...place, ...drivers, latitude: lats[i], longitude: lons[j] });
      for (const n of ['X', 'Y', 'Z', 'F', 'D', 'I']) assert.equal(g[n][i * 2 + j], one[n], `${n} ${i} ${j}`);
    }
});
