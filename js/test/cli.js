// The native command-line evaluator as the oracle of the tests: the path in
// ORVIK_CLI, else the release build of the source tree.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, '..', '..');

export function cliPath() {
  const p = process.env.ORVIK_CLI || resolve(repo, 'build/release/tools/cli/orvik');
  if (!existsSync(p))
    throw new Error(`the native CLI ${p} is missing: build it (cmake --build build/release --target orvik_cli) or set ORVIK_CLI`);
  return p;
}

// Runs the CLI on CSV text and gives its rows as objects of numbers
// (columns named by the header).
export function runCli(args, csv) {
  const out = execFileSync(cliPath(), args, { input: csv, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, ORVIK_DATA_PATH: resolve(repo, 'data') } });
  const lines = out.trim().split('\n');
  const names = lines[0].split(',');
  return lines.slice(1).map((l) => {
    const row = {};
    l.split(',').forEach((v, k) => (row[names[k]] = Number(v)));
    return row;
  });
}

// A small seeded generator (mulberry32), so every run tests the same points.
export function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const DEG = 180 / Math.PI;

// The deviation of one value relative to the size of the field it comes
// from: components and intensities against F; angles against the angle a
// change of F in the components can make (D: F/H radians, I: 1 radian);
// rates against |dB| in the same way.
export function deviation(name, a, b, ref) {
  const F = ref.F, H = ref.H;
  const dB = Math.hypot(ref.dX ?? 0, ref.dY ?? 0, ref.dZ ?? 0);
  const scale = {
    X: F, Y: F, Z: F, F, H: F, D: DEG * F / H, I: DEG,
    dX: dB, dY: dB, dZ: dB, dF: dB, dH: dB,
    dD: DEG * dB * F / (H * H), dI: DEG * dB * F / (H * H),
  }[name];
  if (a === b) return 0;
  return Math.abs(a - b) / scale;
}
