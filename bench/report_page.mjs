// Opens a report in headless Chromium and prints the time from navigation to the first drawn chart and to
// the page's load event: node bench/report_page.mjs SOURCE_DIR REPORT.html
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [sourceDir, html] = process.argv.slice(2);
const chromium = process.env.CONSOL1D_CHROMIUM ||
    (process.env.PATH || '').split(':').map(d => path.join(d, 'chromium')).find(p => existsSync(p));
if (!chromium) throw new Error('no chromium on PATH (scripts/setup installs it)');
const playwright = createRequire(path.join(sourceDir, 'tools/result/report/package.json'))('playwright-core');
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await playwright.chromium.launch({ executablePath: chromium, args });
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto('file://' + path.resolve(html), { timeout: 120000 });
  await page.waitForFunction(() => window.consol1dReport?.firstChartMs !== undefined, null, { timeout: 120000 });
  const t = await page.evaluate(() => ({
    first: window.consol1dReport.firstChartMs,
    load: performance.getEntriesByType('navigation')[0].loadEventEnd,
    charts: window.consol1dReport.charts.length,
    decimated: window.consol1dReport.data.decimated,
  }));
  console.log(`first_chart_ms=${t.first.toFixed(0)} load_ms=${t.load.toFixed(0)} charts=${t.charts} ` +
              `decimated=${t.decimated}`);
} finally {
  await browser.close();
}
