// Shared start of the browser tests: finds chromium and playwright-core, or exits with 77 (a skip for CTest)
// saying what is missing; returns what launching the browser needs.
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const SKIP = 77;

export function browserOrSkip(sourceDir) {
  let chromium = process.env.CONSOL1D_CHROMIUM || null;
  for (const dir of chromium ? [] : (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (!chromium && existsSync(path.join(dir, name))) chromium = path.join(dir, name);
    }
  }
  if (!chromium) {
    console.log('SKIP: no chromium on PATH (set CONSOL1D_CHROMIUM or run scripts/setup, which installs it)');
    process.exit(SKIP);
  }
  let playwright;
  try {
    playwright = createRequire(path.join(sourceDir, 'tools/result/report/package.json'))('playwright-core');
  } catch {
    console.log('SKIP: playwright-core is not installed in tools/result/report/node_modules (run scripts/setup)');
    process.exit(SKIP);
  }
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { playwright, chromium, args };
}

// Named checks printed as they run; finish() ends with status 1 when any failed.
export function checks() {
  const failures = [];
  return {
    check(ok, what) {
      if (!ok) failures.push(what);
      console.log((ok ? 'ok   ' : 'FAIL ') + what);
    },
    finish() {
      if (!failures.length) return;
      console.log(`${failures.length} check(s) failed`);
      process.exit(1);
    },
  };
}
