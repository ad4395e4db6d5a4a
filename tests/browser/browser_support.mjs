// What the browser tests share: Chromium and playwright-core found (or the test skipped with status 77, a skip for
// CTest), the launch flags of a headless run without network chatter, and the ok/FAIL lines.
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const SKIP = 77;

export function onPath(name) {
  return (process.env.PATH || '').split(':').map(d => path.join(d, name)).find(p => existsSync(p)) || null;
}

function findChromium() {
  if (process.env.CONSOL1D_CHROMIUM) return process.env.CONSOL1D_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  return null;
}

// Finds Chromium and the playwright-core of tools/result/report/node_modules, or exits with SKIP when either is
// missing; returns the function that launches the headless browser.
export function browserLauncher(sourceDir) {
  const chromium = findChromium();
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
  return () => playwright.chromium.launch({ executablePath: chromium, args });
}

// check(ok, what) prints one line per check; failed() is the number of failed checks.
export function checker() {
  const failures = [];
  const check = (ok, what) => {
    if (!ok) failures.push(what);
    console.log((ok ? 'ok   ' : 'FAIL ') + what);
  };
  return { check, failed: () => failures.length };
}
