// Browser test of the report's plate block: the example with its messy plate file (named plates, millimetres,
// two outliers) in headless Chromium. Each plate gets an Asaoka and a hyperbolic plot, both drawn; the Asaoka
// plot's settlement axis grows downward; the flagged readings are listed with their line numbers. Saves a
// screenshot of the first plate block.
//   node plates_browser_test.mjs SOURCE_DIR BUILD_DIR OUT_DIR
// Exit status 77 (a skip for CTest) when no chromium or no playwright-core is installed.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { browserLauncher, checker } from './browser_support.mjs';

const [sourceDir, buildDir, outDir] = process.argv.slice(2);
const launch = browserLauncher(sourceDir);

mkdirSync(outDir, { recursive: true });
const tool = (name) => path.join(buildDir, name);
execFileSync(tool('tools/model/consol1d-model'),
             ['build', path.join(sourceDir, 'examples/two-clay-layers.json'), '-o', path.join(outDir, 'm.in')]);
execFileSync(tool('consol1d'), ['m.in'], { cwd: outDir });
const html = path.join(outDir, 'plates.html');
execFileSync(tool('tools/result/consol1d-result'),
             ['report', path.join(outDir, 'two-clay-layers_example.GNP'), '-o', html, '--measured',
              path.join(sourceDir, 'examples/two-clay-layers-plates-messy.csv'), '--map', 'SP1=1,SP2=2'],
             { stdio: ['ignore', 'ignore', 'ignore'] });

const { check, failed } = checker();
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto('file://' + html);
  await page.waitForFunction(() => window.consol1dPlates && window.consol1dPlates.charts.length > 0);
  check(errors.length === 0, `no script errors (${errors.join('; ')})`);
  const charts = await page.evaluate(() => window.consol1dPlates.charts.map(c => {
    const canvas = c.plot.ctx.canvas;
    const pixels = c.plot.ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) ++inked;
    const y = c.plot.scales.y, x = c.plot.scales.x, box = c.plot.bbox;
    // Pixels per metre on each axis: equal on an Asaoka plot, whose 45° line must run at 45°.
    const xRate = box.width / (x.max - x.min), yRate = box.height / (y.max - y.min);
    return { title: c.title, inked, downward: c.plot.valToPos(y.max, 'y') > c.plot.valToPos(y.min, 'y'),
             rateRatio: xRate / yRate, yLabel: c.plot.axes[1].label,
             notes: [...document.getElementById(c.id).querySelectorAll('.chart-note')].map(n => n.textContent) };
  }));
  check(charts.length === 4, `an Asaoka and a hyperbolic plot for each of the 2 plates (page has ${charts.length})`);
  for (const c of charts) check(c.inked > 1000, `${c.title}: drawn (${c.inked} painted pixels)`);
  for (const c of charts.filter(c => c.title.includes('Asaoka'))) {
    check(c.downward, `${c.title}: settlement grows downward`);
    check(Math.abs(c.rateRatio - 1) < 0.01, `${c.title}: one scale on both axes (ratio ${c.rateRatio})`);
  }
  // The toe plate settles 26 mm: its axes are in millimetres, as the report's settlement charts would be.
  const toe = charts.find(c => c.title.startsWith('Plate SP2: Asaoka'));
  check(toe && toe.yLabel.includes('(mm)'), `the toe plate's Asaoka axis in mm (${toe && toe.yLabel})`);
  // The reading typed in metres among millimetres (line 50, 0.000781 m) would squash the centre plate's Asaoka
  // plot: it is named under the plot instead of drawn; the one 250 mm too high (line 45) is drawn.
  const centre = charts.find(c => c.title.startsWith('Plate SP1: Asaoka'));
  check(centre && centre.notes.some(n => n.includes('line 50 (day 300') && !n.includes('line 45')),
        `the centre plate's Asaoka plot names line 50 as not drawn (${centre && centre.notes})`);
  const flagged = await page.evaluate(() => [...document.querySelectorAll('.plate-flags tbody tr')]
      .map(r => r.firstChild.textContent));
  check(flagged.join(',') === '45,50', `the flagged readings are lines 45 and 50 of the file (${flagged.join(',')})`);
  await page.locator('.plate-block').first().screenshot({ path: path.join(outDir, 'plate-block.png') });
  console.log('screenshot: ' + path.join(outDir, 'plate-block.png'));
} finally {
  await browser.close();
}
if (failed()) {
  console.log(`${failed()} check(s) failed`);
  process.exit(1);
}
