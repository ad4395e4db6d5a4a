// Headless Chromium for the browser tests, driven by playwright-core from tools/result/report/node_modules.
// launchBrowser exits with status 77 (a skip for CTest) and a message when either is missing.
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const SKIP = 77;

export function onPath(name) {
  return (process.env.PATH || '').split(':').map(d => path.join(d, name)).find(p => existsSync(p)) || null;
}

export async function launchBrowser(sourceDir) {
  const chromium = process.env.CONSOL1D_CHROMIUM || onPath('chromium') || onPath('chromium-browser');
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
  return playwright.chromium.launch({ executablePath: chromium, args });
}

// Collects the checks of a test and ends it with status 1 when one failed.
export function checker() {
  const failures = [];
  const check = (ok, what) => {
    if (!ok) failures.push(what);
    console.log((ok ? 'ok   ' : 'FAIL ') + what);
  };
  const finish = () => {
    if (failures.length) {
      console.log(`${failures.length} check(s) failed`);
      process.exit(1);
    }
  };
  return { check, finish };
}
