// Browser test of the study page: plans, runs and gathers a small grid and a small Latin hypercube of the example
// study, opens each study.html in headless Chromium (playwright-core) and checks what an engineer reads off it:
// every chart drawn, histogram counts from 0 in whole ticks, a constant output shown as its value, an output
// without any value shown with why, a grid's lines (one per level of the other parameter) and a scatter plot
// of each varying output against each parameter. Saves both pages as screenshots.
//   node study_browser_test.mjs SOURCE_DIR BUILD_DIR OUT_DIR
// Exit status 77 (a skip for CTest) when no chromium or no playwright-core is installed.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { browserLauncher, checker } from './browser_support.mjs';

const [sourceDir, buildDir, outDir] = process.argv.slice(2);
const launch = browserLauncher(sourceDir);
const { check, failed } = checker();
mkdirSync(outDir, { recursive: true });
const study = path.join(buildDir, 'tools/study/consol1d-study');
const solver = path.join(buildDir, 'consol1d');
const example = JSON.parse(readFileSync(path.join(sourceDir, 'examples/study.json'), 'utf8'));
example.model = path.join(sourceDir, 'examples', example.model);

function gathered(name, edit) {
  const doc = structuredClone(example);
  edit(doc);
  const file = path.join(outDir, `${name}.json`), dir = path.join(outDir, name);
  rmSync(dir, { recursive: true, force: true });
  writeFileSync(file, JSON.stringify(doc));
  execFileSync(study, ['plan', file, '-o', dir]);
  execFileSync(study, ['run', dir, '--jobs', '4', '--solver', solver]);
  execFileSync(study, ['gather', dir]);
  return path.join(dir, 'study.html');
}
// 3 drain spacings x 3 cv factors; 30 sampled variants.
const grid = gathered('study-grid', d => {
  d.design = { kind: 'grid' };
  d.parameters[0].distribution.levels = 3;
  d.parameters[1].distribution = { kind: 'list', values: [0.5, 1, 2] };
});
// The sampled study asks for a day beyond the example's 730: no variant has that output.
const sampled = gathered('study-lhs', d => {
  d.design.samples = 30;
  d.outputs.push({ name: 'late_m', kind: 'settlement', point: 1, day: 5000 });
});

const browser = await launch();
async function open(html, png) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto('file://' + html);
  await page.waitForFunction(() => window.consol1dStudy !== undefined);
  const seen = await page.evaluate(() => {
    const s = window.consol1dStudy;
    return {
      charts: s.charts.map(c => ({ title: c.title, series: c.series, ymin: c.plot.scales.y.min,
                                   ydir: c.plot.scales.y.dir,
                                   yticks: c.plot.axes[1]._splits,
                                   drawn: document.getElementById(c.id).getAttribute('data-rendered') === '1' })),
      constants: [...document.querySelectorAll('.constant')].map(e => ({
        output: e.getAttribute('data-output'), text: e.querySelector('.constant-value').textContent })),
      outputs: s.data.outputs.map(o => o.name),
      noValue: [...document.querySelectorAll('.no-value')].map(e => ({
        output: e.getAttribute('data-output'), text: e.textContent })),
    };
  });
  await page.screenshot({ path: png, fullPage: true });
  await page.close();
  check(errors.length === 0, `${png}: no page errors (${errors.join('; ')})`);
  for (const c of seen.charts) check(c.drawn, `${c.title}: drawn`);
  for (const c of seen.charts.filter(c => c.title.includes('histogram')))
  {
    check(c.ymin === 0, `${c.title}: the count axis starts at 0 (${c.ymin})`);
    check(c.yticks.length > 1 && c.yticks.every(Number.isInteger), `${c.title}: whole count ticks (${c.yticks})`);
  }
  // Settlement grows downward from 0 at the top, as on the report's charts.
  const band = seen.charts.find(c => c.title === 'Settlement percentiles');
  check(band && band.ydir === -1 && band.ymin === 0, `the settlement band grows downward from 0 (${JSON.stringify(band)})`);
  // The example's second stage starts on day 120 in every variant; its final settlement does not depend on
  // the drain spacing or cv either.
  const start = seen.constants.find(c => c.output === 'stage_2_start_day');
  check(start && start.text === 'day 120', `stage_2_start_day shown as "day 120" (${JSON.stringify(start)})`);
  check(!seen.charts.some(c => c.title.startsWith('stage_2_start_day')), 'no chart of the constant stage start');
  return seen;
}

const g = await open(grid, path.join(outDir, 'study-grid.png'));
const line = g.charts.find(c => c.title === 'settlement_day_150_m against drain_spacing_m');
check(line && line.series === 3, `grid chart against drain spacing has 3 lines (${line && line.series})`);
check(!g.charts.some(c => c.title.includes('against') && c.title.includes('histogram')), 'no histogram titled as a chart against a parameter');
const s = await open(sampled, path.join(outDir, 'study-lhs.png'));
const late = s.noValue.find(n => n.output === 'late_m');
check(late && late.text.includes('day 5000 is outside the curves (days 0 to 730)'),
      `late_m shown with why it has no value (${JSON.stringify(late)})`);
const varying = s.outputs.filter(o => !s.constants.some(c => c.output === o) && o !== 'late_m');
for (const o of varying)
  for (const p of example.parameters)
    check(s.charts.some(c => c.title === `${o} against ${p.name}`), `a scatter plot of ${o} against ${p.name}`);
await browser.close();

if (failed()) {
  console.log(`FAIL: ${failed()} check(s) failed`);
  process.exit(1);
}
console.log(`PASS: ${g.charts.length} charts on the grid page, ${s.charts.length} on the sampled page; ` +
            `screenshots in ${outDir}`);
