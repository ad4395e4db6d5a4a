// Browser test of the HTML report: builds and runs the example model and a seven-point fixture, writes their
// reports with the model beside the result, opens them in headless Chromium (driven by playwright-core) and checks
// what an engineer reads off them: every chart drawn with the series the result calls for, a hovered value is the
// file's value in full, settlement grows downward, profiles put elevation upward, tick labels are distinct, the
// overview blocks are there and follow the result, no table holds only zeros, and the rigorous check's charts and
// table follow its CSV. Saves screenshots of the top of the fixture's page, of point 1 of the example and of its
// rigorous check (into examples/ as well with CONSOL1D_SAVE_EXAMPLES=1).
//   node report_browser_test.mjs SOURCE_DIR BUILD_DIR OUT_DIR
// Exit status 77 (a skip for CTest) when no chromium or no playwright-core is installed.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { browserLauncher, checker } from './browser_support.mjs';

const [sourceDir, buildDir, outDir] = process.argv.slice(2);
const browser = await browserLauncher(sourceDir)();

mkdirSync(outDir, { recursive: true });
const tool = (name) => path.join(buildDir, name);
const result = tool('tools/result/consol1d-result');
// Builds and solves a JSON model in outDir; returns the result file's path.
function solve(model, resultName) {
  const input = path.join(outDir, path.basename(model, '.json') + '.in');
  execFileSync(tool('tools/model/consol1d-model'), ['build', model, '-o', input]);
  execFileSync(tool('consol1d'), [path.basename(input)], { cwd: outDir });
  return path.join(outDir, resultName);
}
const exampleModel = path.join(sourceDir, 'examples/two-clay-layers.json');
const gnp = solve(exampleModel, 'two-clay-layers_example.GNP');
const html = path.join(outDir, 'report.html');
// With the example's plate readings: one more series (the markers) on each point's settlement chart.
const plates = path.join(sourceDir, 'examples/two-clay-layers-plates.csv');
execFileSync(result, ['report', gnp, '--model', exampleModel, '-o', html, '--measured', plates, '--handover', '365']);
// The result file alone: the page says what the model would add.
const bareHtml = path.join(outDir, 'report-bare.html');
execFileSync(result, ['report', gnp, '-o', bareHtml]);
// The rigorous check of the example beside the solver's curves.
const rigorousCsv = path.join(outDir, 'rigorous.csv');
execFileSync(result, ['rigorous', path.join(outDir, 'two-clay-layers.in'), gnp, '-o', rigorousCsv]);
const rigorousHtml = path.join(outDir, 'report-rigorous.html');
execFileSync(result, ['report', gnp, '--model', exampleModel, '--rigorous', rigorousCsv, '-o', rigorousHtml]);
const sectionModel = path.join(sourceDir, 'tests/fixtures/report-section.json');
const sectionGnp = solve(sectionModel, 'report-section_section.GNP');
const sectionHtml = path.join(outDir, 'report-section.html');
// Paths relative to the source folder, as a reader of examples/report-overview.png would type them.
execFileSync(result, ['report', path.relative(sourceDir, sectionGnp), '--model', path.relative(sourceDir, sectionModel),
                      '-o', sectionHtml], { cwd: sourceDir });

// The expected values come from the CSV tables (which C++ tests hold to the decoded file).
function csv(file, what) {
  const [head, ...rows] = execFileSync(result, ['csv', file, '--what', what]).toString().trim().split('\n');
  const names = head.split(',');
  return rows.map(r => Object.fromEntries(r.split(',').map((v, i) => [names[i], v])));
}

const { check, failed } = checker();

// Opens a page, draws every chart (large pages draw them as they scroll into view) and checks what holds on
// any report: no script error, no request outside the file, every chart inked, distinct tick labels, settlement
// growing downward wherever it grows, elevation upward on profiles, no all-zero table.
async function openReport(file) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  const requests = [], errors = [];
  page.on('request', r => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto('file://' + file);
  await page.evaluate(() => window.consol1dReport.charts.forEach(c => c.render()));
  const name = path.basename(file);
  check(errors.length === 0, `${name}: no script errors (${errors.join('; ')})`);
  check(requests.length === 0, `${name}: no request outside the page (${requests.join(', ')})`);
  const charts = await page.evaluate(() => window.consol1dReport.charts.map(c => {
    const u = c.plot, canvas = u.ctx.canvas;
    const pixels = u.ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) ++inked;
    // The first value of the first series and its largest later value (when it grows), and where they are drawn.
    const y = u.data[1];
    let grows = null, first = null, top = null;
    for (let i = 0; i < y.length; i++) {
      if (y[i] === null || y[i] === undefined) continue;
      if (first === null) first = i;
      else if (top === null || y[i] > y[top]) top = i;
    }
    if (first !== null && top !== null && y[top] > y[first]) {
      grows = { early: u.valToPos(y[first], 'y'), late: u.valToPos(y[top], 'y') };
    }
    let elevation = null;
    if (c.kind === 'profile') {
      const x = u.data[0];
      elevation = { low: u.valToPos(x[0], 'x'), high: u.valToPos(x[x.length - 1], 'x'), ori: u.scales.x.ori };
    }
    const ticks = u.axes.map(a => (a._values || []).filter(v => v !== ''));
    return { id: c.id, title: c.title, kind: c.kind, yDown: c.yDown, unit: c.unit, series: u.series.length - 1,
             inked, grows, elevation, ticks };
  }));
  for (const c of charts) {
    check(c.inked > 1000, `${c.title}: drawn (${c.inked} painted pixels)`);
    check(c.ticks.every(t => new Set(t).size === t.length && t.length >= 2),
          `${c.title}: distinct tick labels (${c.ticks.map(t => t.join(' ')).join(' | ')})`);
    if (c.yDown && c.grows) {
      check(c.grows.late > c.grows.early, `${c.title}: a later, larger settlement is drawn lower ` +
            `(${c.grows.early.toFixed(0)} → ${c.grows.late.toFixed(0)} px from the top)`);
    }
    if (c.elevation) {
      check(c.elevation.ori === 1 && c.elevation.high < c.elevation.low,
            `${c.title}: elevation on the vertical axis, growing upward`);
    }
  }
  const zeroTables = await page.evaluate(() => [...document.querySelectorAll('table:not(.u-legend)')].filter(t => {
    const cells = [...t.querySelectorAll('tbody td:not(:first-child)')].map(td => td.textContent.trim())
      .filter(v => v !== '' && v !== '–' && !Number.isNaN(Number(v)));
    return cells.length > 0 && cells.every(v => Number(v) === 0);
  }).map(t => t.querySelector('caption')?.textContent || 'a table'));
  check(zeroTables.length === 0, `${name}: no table of zeros (${zeroTables.join('; ')})`);
  return { page, charts };
}

try {
  // ---- the example (two points, drains only, plate readings, handover) ----
  {
    const { page, charts } = await openReport(html);
    const sublayers = csv(gnp, 'sublayers'), totals = csv(gnp, 'point-totals');
    const points = [...new Set(sublayers.map(r => r.point_id))];
    for (const id of points) {
      const n = sublayers.filter(r => r.point_id === id).length;
      const c = charts.find(x => x.title.startsWith(`point ${id} `) && x.title.includes(': settlement'));
      check(c && c.series === 1 + n + 1, `point ${id}: settlement chart with the total, ${n} sublayers and the plates`);
      check(c && c.yDown && c.grows && c.grows.late > c.grows.early, `point ${id}: settlement grows downward`);
    }
    const p2 = charts.find(x => x.title.startsWith('point 2 ') && x.title.includes(': settlement'));
    check(p2 && p2.unit === 'mm', `point 2 (under 0.1 m): settlement axis in mm (${p2 && p2.unit})`);

    // Hover the middle of point 1's settlement chart: the legend shows the file's total settlement in full.
    const id1 = charts.find(x => x.title.startsWith('point 1 ') && x.title.includes(': settlement')).id;
    const over = page.locator(`#${id1} .u-over`);
    await over.scrollIntoViewIfNeeded();
    const box = await over.boundingBox();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
    const hovered = await page.evaluate((id) => {
      const u = window.consol1dReport.charts.find(c => c.id === id).plot;
      const legend = document.querySelectorAll(`#${id} .u-legend .u-series`)[1].querySelector('.u-value').textContent;
      return { day: u.data[0][u.cursor.idx], value: u.data[1][u.cursor.idx], legend };
    }, id1);
    const row = totals.find(r => r.point_id === '1' && Number(r.day) === hovered.day);
    check(row !== undefined && String(hovered.value) === row.total_settlement_m,
          `hovered total settlement on day ${hovered.day} is the file's ${row && row.total_settlement_m}`);
    check(row && hovered.legend === `${row.total_settlement_m} m`, `legend shows it in full with its unit (${hovered.legend})`);

    await page.locator('#point-1').screenshot({ path: path.join(outDir, 'report-point-1.png') });
    // The log-time toggle redraws the chart on a log axis without day 0.
    await page.locator(`#${id1} .log-toggle input`).check();
    const log = await page.evaluate((id) => {
      const u = window.consol1dReport.charts.find(c => c.id === id).plot;
      return { distr: u.scales.x.distr, first: u.data[0][0] };
    }, id1);
    check(log.distr === 3 && log.first > 0, `log time: a log axis from day ${log.first}`);

    // Overview blocks and the stage-end table: 4 digits shown, the full value on hover.
    const overview = await page.evaluate(() => ({
      drawing: !!document.querySelector('#section-drawing svg'),
      across: !!document.querySelector('.across-section'),
      bars: document.querySelectorAll('#schedule svg rect').length,
      load: window.consol1dReport.charts.some(c => c.title.startsWith('Load history')),
      rows: [...document.querySelectorAll('#stage-end tbody tr')].map(tr => [...tr.children].map(td => ({
        text: td.textContent, title: td.getAttribute('title') }))),
      toc: document.querySelectorAll('#toc a').length,
      piles: document.querySelector('#piles')?.textContent || '',
    }));
    const stages = csv(gnp, 'stages');
    check(overview.drawing, 'overview: the cross-section drawing');
    check(overview.across, 'overview: settlement across the section');
    check(overview.bars === 2 * stages.length, `overview: schedule bars input and re-timed (${overview.bars})`);
    check(overview.load, 'overview: load history');
    check(overview.rows.length === points.length, `overview: stage-end table, a row per point (${overview.rows.length})`);
    check(overview.toc >= 3 + points.length, `a table of contents (${overview.toc} entries)`);
    const last = totals.filter(r => r.point_id === '1').pop();
    // Point 1's row: point, x, (settlement, U) per stage end, then the end of the analysis.
    const endCell = overview.rows[0][2 + 2 * stages.length];
    check(endCell.title === last.total_settlement_m && endCell.text === String(+Number(last.total_settlement_m).toPrecision(4)),
          `stage-end table: ${endCell.text} shown, ${endCell.title} on hover (file: ${last.total_settlement_m})`);
    check(/No compaction piles/.test(overview.piles), 'drain-only model: the pile table is left out with a note');

    // Element 4 (the stiffer clay at x = 0) has the drained soft clay above it and the sand below it in its
    // column; element 5 (the sand) does not settle, so its shown curve is 0 throughout.
    const elements = await page.evaluate(() => Object.fromEntries([4, 5].map(id => {
      const c = window.consol1dReport.charts.find(x => x.title === `Element ${id}: settlement of its sub-elements`);
      const u = c.plot;
      return [id, { labels: u.series.slice(1).map(s => s.label), max: u.scales.y.max,
                    note: document.getElementById(c.id).querySelector('.chart-note')?.textContent || '' }];
    })));
    check(JSON.stringify(elements[4].labels) === '["above: sublayer 1","own sublayer 2","below: sublayer 3"]',
          `element 4: its column's sub-elements named above, own and below (${elements[4].labels})`);
    check(elements[5].max > 0 && elements[5].max <= 0.001 && /do not settle/.test(elements[5].note),
          `element 5 (sand): a zero curve on a 0 to 1 mm axis (max ${elements[5].max} m) with a note ("${elements[5].note}")`);

    await page.close();
  }

  // ---- the rigorous check: two charts and a table per point, in the point's unit, values from the CSV ----
  {
    const { page } = await openReport(rigorousHtml);
    const summary = (() => {
      const [head, ...rows] = readFileSync(rigorousCsv.replace(/\.csv$/, '-summary.csv'), 'utf8').trim().split('\n');
      const names = head.split(',');
      return rows.map(r => Object.fromEntries(r.split(',').map((v, i) => [names[i], v])));
    })();
    const shown = await page.evaluate(() => window.consol1dRigorous.charts.map(c => {
      const u = c.plot, canvas = u.ctx.canvas;
      const pixels = u.ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      let inked = 0;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) ++inked;
      const y = u.data[1], last = y.length - 1;
      return { id: c.id, title: c.title, inked, yLabel: u.axes[1].label, series: u.series.length - 1,
               down: u.valToPos(y[last], 'y') > u.valToPos(y[0], 'y') === y[last] > y[0] };
    }));
    const tables = await page.evaluate(() => [...document.querySelectorAll('table.rigorous-table')].map(t => ({
      head: [...t.querySelectorAll('th')].map(th => th.textContent),
      rows: [...t.querySelectorAll('tr')].slice(1).map(tr => [...tr.children].map(td => td.textContent)) })));
    const stages = csv(gnp, 'stages');
    check(shown.length === 2 * summary.length, `rigorous: two charts per point (${shown.length})`);
    for (const c of shown) check(c.inked > 1000, `${c.title}: drawn (${c.inked} painted pixels)`);
    for (const [k, row] of summary.entries()) {
      const settle = shown.find(c => c.id === `rigorous-${row.index}`);
      const mm = Number(row.final_settlement_m) < 0.1, unit = mm ? 'mm' : 'm', factor = mm ? 1000 : 1;
      check(settle && settle.series === 2 && settle.yLabel === `settlement (${unit})` && settle.down,
            `rigorous, point ${row.id}: solver and rigorous curves in ${unit}, settlement downward (${settle && settle.yLabel})`);
      const t = tables[k];
      check(t && t.rows.length === stages.length + 2 && t.head[4] === `difference (${unit})`,
            `rigorous, point ${row.id}: a row per stage end, the largest difference and the end (${t && t.rows.length})`);
      // The end of the last stage: the summary's difference at the table's decimals.
      const last = stages[stages.length - 1].stage_id;
      const expected = (Number(row[`difference_end_stage_${last}_m`]) * factor).toFixed(mm ? 1 : 3);
      check(t && t.rows[stages.length - 1][4] === expected,
            `rigorous, point ${row.id}: difference at the end of stage ${last} ${t && t.rows[stages.length - 1][4]} (CSV ${expected})`);
      check(t && t.rows[stages.length][1] === row.largest_difference_day,
            `rigorous, point ${row.id}: largest difference on day ${row.largest_difference_day}`);
    }
    const top = await page.locator('#rigorous-1').boundingBox(), table = await page.locator('table.rigorous-table').first().boundingBox();
    const scrollY = await page.evaluate(() => window.scrollY);
    await page.screenshot({ path: path.join(outDir, 'rigorous-point-1.png'), fullPage: true,
                            clip: { x: 0, y: top.y + scrollY - 10, width: 1200, height: table.y + table.height - top.y + 20 } });
    await page.close();
  }

  // ---- the result file alone ----
  {
    const { page } = await openReport(bareHtml);
    const bare = await page.evaluate(() => ({
      note: document.querySelector('.needs-model')?.textContent || '',
      drawing: !!document.querySelector('#section-drawing'), across: !!document.querySelector('.across-section'),
      schedule: !!document.querySelector('#schedule svg'), table: !!document.querySelector('#stage-end'),
    }));
    check(/--model/.test(bare.note) && /cross-section/.test(bare.note), 'without the model: the page says what it would add');
    check(!bare.drawing && !bare.across && bare.schedule && bare.table,
          'without the model: no drawing or settlement across the section; schedule and stage-end table stay');
    await page.close();
  }

  // ---- the seven-point fixture: settlement across the section and the re-timed schedule ----
  {
    const { page } = await openReport(sectionHtml);
    const across = await page.evaluate(() => {
      const c = window.consol1dReport.charts.find(x => x.title === 'Settlement across the section');
      const u = c.plot, n = u.series.length - 1;
      const slider = document.getElementById('day-slider');
      slider.value = slider.max;
      slider.dispatchEvent(new Event('input'));
      const end = u.data[n - 1], chosen = u.data[n];
      const deepest = end.indexOf(Math.max(...end));
      const lowest = end.map(v => u.valToPos(v, 'y')).reduce((b, v, i, a) => (v > a[b] ? i : b), 0);
      return { x: [...u.data[0]], series: n, sameAtEnd: chosen.every((v, i) => v === end[i]), deepest, lowest,
               schedule: [...document.querySelectorAll('#schedule svg rect')].map(r => Number(r.getAttribute('x'))) };
    });
    const xs = JSON.parse(execFileSync('python3', ['-c',
      `import json,sys; m=json.load(open(sys.argv[1])); print(json.dumps(sorted(p['x'] for p in m['calc_points'])))`,
      sectionModel]).toString());
    check(JSON.stringify(across.x) === JSON.stringify(xs), `across the section: the points in x order (${across.x})`);
    check(across.series === 2 + 2, `across the section: 2 stage ends, the end and the chosen day (${across.series})`);
    check(across.sameAtEnd, 'slider on the last day: the chosen day is the end of the analysis');
    check(across.deepest === across.lowest && across.x[across.deepest] === 0,
          `the largest settlement (under the centre, x = ${across.x[across.deepest]}) is drawn lowest`);
    const st = csv(sectionGnp, 'stages')[1];
    check(Number(st.start_day_after_retiming) < Number(st.input_start_day) && across.schedule[3] < across.schedule[2],
          `stage 2 re-timed to day ${st.start_day_after_retiming}: its lower bar starts left of the input bar`);
    // Point 101 (far from the embankment, under 2 mm) leaves 0 with a 0.1 mm step, a tenth of its chart; the
    // centre (0.94 m) and point 102 (34 mm) leave it with steps below 1 % of theirs.
    const notes = await page.evaluate(() => Object.fromEntries([101, 102, 104].map(id => {
      const c = window.consol1dReport.charts.find(x => x.title === `point ${id}: settlement`);
      return [id, !!document.getElementById(c.id).querySelector('.chart-note')];
    })));
    check(notes[101] && !notes[102] && !notes[104],
          `noise-floor note where the step from 0 is visible: 101 ${notes[101]}, 102 ${notes[102]}, 104 ${notes[104]}`);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(outDir, 'report-overview.png'), fullPage: true,
                            clip: { x: 0, y: 0, width: 1200, height: 1750 } });
    await page.close();
  }
  for (const shot of ['report-overview.png', 'report-point-1.png', 'rigorous-point-1.png']) {
    console.log('screenshot: ' + path.join(outDir, shot));
    if (process.env.CONSOL1D_SAVE_EXAMPLES === '1') copyFileSync(path.join(outDir, shot), path.join(sourceDir, 'examples', shot));
  }
} finally {
  await browser.close();
}
if (failed()) {
  console.log(`${failed()} check(s) failed`);
  process.exit(1);
}
