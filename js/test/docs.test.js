// The JavaScript examples of docs/web.md run as written (against this
// package) and print what they say.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { repo, runCli } from './cli.js';

test('the example of docs/web.md runs and prints the CLI values', () => {
  const md = readFileSync(resolve(repo, 'docs/web.md'), 'utf8');
  const blocks = [...md.matchAll(/^```js\n([\s\S]*?)^```$/gm)].map((m) => m[1]);
  assert.ok(blocks.length >= 1);
  const index = pathToFileURL(resolve(repo, 'js/index.js')).href;
  const dir = mkdtempSync(join(tmpdir(), 'orvik-docs-'));
  const file = join(dir, 'example.mjs');
  writeFileSync(file, blocks[0].replace("from 'orvik'", `from '${index}'`));
  const lines = execFileSync(process.execPath, [file], { encoding: 'utf8' }).trim().split('\n');
  const [row] = runCli(['--model', 'wmm2025', '--exact', '--rates'],
                       'lat,lon,height,time\n52.072,12.675,0.078,2026-06-01\n');
  assert.deepEqual(lines, [
    `${row.D.toFixed(2)} ${row.I.toFixed(2)} ${row.F.toFixed(1)} ${(row.dD * 60).toFixed(1)}`,
    '3 true',
    '9 3',
    'true 38 true',
  ]);
});
