// Browser test of the HTML report: builds and runs the example model, writes its report, opens it in headless
// Chromium (driven by playwright-core) and checks that every chart is drawn with the series the result file
// calls for and that a hovered value is the file's value. Saves a screenshot as the test's artifact.
//   node report_browser_test.mjs SOURCE_DIR BUILD_DIR OUT_DIR
// Exit status 77 (a skip for CTest) when no chromium or no playwright-core is installed.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { browserOrSkip, checks } from './browser.mjs';

const [sourceDir, buildDir, outDir] = process.argv.slice(2);

const { playwright, chromium, args } = browserOrSkip(sourceDir);

mkdirSync(outDir, { recursive: true });
const tool = (name) => path.join(buildDir, name);
const model = path.join(sourceDir, 'examples/two-clay-layers.json');
const input = path.join(outDir, 'two-clay-layers.in');
execFileSync(tool('tools/model/consol1d-model'), ['build', model, '-o', input]);
execFileSync(tool('consol1d'), ['two-clay-layers.in'], { cwd: outDir });
const gnp = path.join(outDir, 'two-clay-layers_example.GNP');
const html = path.join(outDir, 'report.html');
const result = tool('tools/result/consol1d-result');
// With the example's plate readings: one more series (the markers) on each point's settlement chart.
const plates = path.join(sourceDir, 'examples/two-clay-layers-plates.csv');
execFileSync(result, ['report', gnp, '-o', html, '--measured', plates]);

// The expected charts and values come from the CSV tables (which a C++ test holds to the decoded file).
function csv(what) {
  const [head, ...rows] = execFileSync(result, ['csv', gnp, '--what', what]).toString().trim().split('\n');
  const names = head.split(',');
  return rows.map(r => Object.fromEntries(r.split(',').map((v, i) => [names[i], v])));
}
const sublayers = csv('sublayers');
const stageCount = csv('stages').length;
const elementCurves = csv('element-curves');
const totals = csv('point-totals');
const points = [...new Set(sublayers.map(r => r.point_index))];
const expected = [];
for (const p of points) {
  const n = sublayers.filter(r => r.point_index === p).length;
  expected.push(1 + n + 1, 1, 1 + stageCount);  // settlement (total, sublayers, plates), degree, stress profile
}
for (const l of [...new Set(elementCurves.map(r => r.element_index))]) {
  expected.push(new Set(elementCurves.filter(r => r.element_index === l).map(r => r.sublayer)).size);
}

const { check, finish } = checks();

const browser = await playwright.chromium.launch({ executablePath: chromium, args });
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  const requests = [];
  page.on('request', r => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto('file://' + html);
  await page.waitForFunction(() => window.consol1dReport && window.consol1dReport.charts.every(c => c.plot));
  check(errors.length === 0, `no script errors (${errors.join('; ')})`);
  check(requests.length === 0, `no request outside the page (${requests.join(', ')})`);

  const drawn = await page.evaluate(() => window.consol1dReport.charts.map(c => {
    const canvas = c.plot.ctx.canvas;
    const pixels = c.plot.ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) ++inked;
    return { title: c.title, series: c.plot.series.length - 1, inked };
  }));
  check(drawn.length === expected.length, `${expected.length} charts (page has ${drawn.length})`);
  drawn.forEach((c, i) => {
    check(c.series === expected[i], `${c.title}: ${expected[i]} series (has ${c.series})`);
    check(c.inked > 1000, `${c.title}: drawn (${c.inked} painted pixels)`);
  });

  // Hover the middle of the first chart (point 1 settlement) and read the total's legend value.
  const over = page.locator('#chart-1 .u-over');
  await over.scrollIntoViewIfNeeded();
  const box = await over.boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  const hovered = await page.evaluate(() => {
    const u = window.consol1dReport.charts[0].plot;
    const idx = u.cursor.idx;
    const legend = document.querySelectorAll('#chart-1 .u-legend .u-series')[1].querySelector('.u-value').textContent;
    return { idx, day: u.data[0][idx], value: String(u.data[1][idx]), legend };
  });
  const row = totals.find(r => r.point_index === points[0] && Number(r.day) === hovered.day);
  check(hovered.idx !== null && row !== undefined, `hover lands on a day of the curve (day ${hovered.day})`);
  if (row) {
    check(hovered.value === row.total_settlement_m,
          `hovered total settlement ${hovered.value} equals the file's ${row.total_settlement_m}`);
    check(hovered.legend === String(+Number(row.total_settlement_m).toPrecision(6)),
          `legend shows ${hovered.legend}, the file's value to 6 digits`);
  }
  await page.screenshot({ path: path.join(outDir, 'report-screenshot.png'), fullPage: false });
  await page.locator('#point-1').screenshot({ path: path.join(outDir, 'report-point-1.png') });
  console.log('screenshot: ' + path.join(outDir, 'report-screenshot.png'));
} finally {
  await browser.close();
}
finish();
