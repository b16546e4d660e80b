// Compiled (not run) by test/types.test.js with tsc --strict: the package's
// declarations describe its use as docs/web.md shows it.
import api, { Model, OrvikError, dayFromTime, version, type FieldResult, type BatchResult } from '../index.js';

async function use(): Promise<void> {
  const wmm: Model = await Model.named('wmm2025', { maxDegree: 12 });
  const f: FieldResult = wmm.field({ latitude: 52, longitude: 12, height: 0.1, time: '2026-06-01' },
                                   { rates: true, heightUnit: 'km', part: 'total' });
  const d: number = f.D + (f.dD ?? 0) + f.validity;
  const b: BatchResult = wmm.fieldBatch({ latitude: Float64Array.of(1, 2), longitude: 0, time: [2025, new Date()] });
  const x: Float64Array = b.X;
  const v: Uint8Array = b.validity;
  const g = wmm.grid({ latitudes: [0], longitudes: [0, 1], time: 2026 }, { method: 'regrouped' });
  const n: number = g.nlat * g.nlon + g.F[0];
  const s = wmm.series({ latitude: 1, longitude: 2 }, Float64Array.of(2025, 2026));
  const r: number = wmm.command('DEGREE 1 6');
  const t: Model = await Model.fromText('text', 'name.cof');
  const day: number = await dayFromTime(new Date());
  const ver: string = await version();
  try {
    await api.Model.named('x');
  } catch (e) {
    if (e instanceof OrvikError) console.log(e.status, e.message);
  }
  console.log(d, x, v, n, s.D, r, t.name, t.validFrom, day, ver);
  wmm.dispose();
}
void use;
