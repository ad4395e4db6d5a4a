// Browser test of `consol1d-model view`: draws the example model, the all-loads fixture and a fixture with three
// improved zones and names holding markup, from their JSON and from their input files, opens each page in headless
// Chromium (driven by playwright-core) and checks the drawing against the models: one shape per layer and
// embankment, one line per calculation point with a tick per sublayer boundary the solver's reader reports, the
// stage selector with the embankments standing at the end of each stage, the vertical exaggeration, a hovered
// point, and names shown as text. Saves the example's screenshot (with CONSOL1D_UPDATE_EXAMPLES=1 also as
// examples/model-view.png).
//   node view_browser_test.mjs SOURCE_DIR BUILD_DIR OUT_DIR
// Exit status 77 (a skip for CTest) when no chromium or no playwright-core is installed.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { browserLauncher, checker } from './browser_support.mjs';

const [sourceDir, buildDir, outDir] = process.argv.slice(2);
const launchBrowser = browserLauncher(sourceDir);
mkdirSync(outDir, { recursive: true });
const tool = path.join(buildDir, 'tools/model/consol1d-model');
const { check, failed } = checker();

// The expectations come from the JSON model itself (counts, stage lists) and from `consol1d-model check`, which
// prints the sublayers the solver's reader cut under each point.
function stripComments(text) { return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, ''); }
function expectations(jsonPath, inputPath) {
  const m = JSON.parse(stripComments(readFileSync(jsonPath, 'utf8')));
  const summary = execFileSync(tool, ['check', inputPath]).toString();
  const sublayers = [...summary.matchAll(/^ {2}point (\d+) \(id [^)]*\): (\d+) sublayers/gm)].map(r => Number(r[2]));
  // Embankments standing at the end of each stage: placed by a stage with code >= 0, removed by one below 0.
  const standing = [];
  const now = new Set();
  for (const s of m.stages || []) {
    for (const e of s.embankments || []) (s.code < 0 ? now.delete(e) : now.add(e));
    standing.push([...now].sort((a, b) => a - b));
  }
  return { model: m, layers: (m.layers || []).length, embankments: (m.embankments || []).length,
           points: (m.calc_points || []).length, stages: (m.stages || []).length, sublayers, standing };
}

const cases = [
  { name: 'example', json: path.join(sourceDir, 'examples/two-clay-layers.json') },
  { name: 'all-loads', json: path.join(sourceDir, 'tests/fixtures/all-loads.json') },
  { name: 'improved-zones', json: path.join(sourceDir, 'tests/browser/fixtures/improved-zones.json'), names: true },
];

const browser = await launchBrowser();
try {
  for (const c of cases) {
    const input = path.join(outDir, c.name + '.in');
    execFileSync(tool, ['build', c.json, '-o', input]);
    const want = expectations(c.json, input);
    // The JSON model and the input file built from it draw the same section (the input file has no names).
    for (const source of [{ from: 'json', file: c.json }, { from: 'input', file: input }]) {
      const label = `${c.name} (${source.from})`;
      const html = path.join(outDir, `${c.name}-${source.from}.html`);
      execFileSync(tool, ['view', source.file, '-o', html]);
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      const requests = [], errors = [];
      page.on('request', r => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
      page.on('pageerror', e => errors.push(String(e)));
      await page.goto('file://' + html);
      await page.waitForFunction(() => window.consol1dView && window.consol1dView.section);
      check(errors.length === 0, `${label}: no script errors (${errors.join('; ')})`);
      check(requests.length === 0, `${label}: no request outside the page (${requests.join(', ')})`);

      const counts = await page.evaluate(() => ({
        layers: document.querySelectorAll('svg .c1s-layer').length,
        embankments: document.querySelectorAll('svg .c1s-embankment').length,
        points: document.querySelectorAll('svg .c1s-point').length,
        lines: [...document.querySelectorAll('svg .c1s-point-line')].map(l => +l.getAttribute('y2') - +l.getAttribute('y1')),
        ticks: [...document.querySelectorAll('svg .c1s-point')].sort((a, b) => a.dataset.n - b.dataset.n)
                 .map(g => g.querySelectorAll('.c1s-tick').length),
        buttons: document.querySelectorAll('.c1s-stages button').length,
      }));
      check(counts.layers === want.layers, `${label}: ${want.layers} layer shapes (has ${counts.layers})`);
      check(counts.embankments === want.embankments, `${label}: ${want.embankments} embankment shapes (has ${counts.embankments})`);
      check(counts.points === want.points, `${label}: ${want.points} point lines (has ${counts.points})`);
      check(counts.lines.every(h => h > 20), `${label}: every point line is drawn down its column (${counts.lines.map(Math.round)})`);
      check(JSON.stringify(counts.ticks) === JSON.stringify(want.sublayers.map(n => n + 1)),
            `${label}: a tick at each sublayer boundary the reader reports (${counts.ticks} for ${want.sublayers} sublayers)`);
      check(counts.buttons === want.stages + 1, `${label}: stage selector with the ground and ${want.stages} stages`);

      for (let s = 0; s < want.stages; ++s) {
        await page.click(`.c1s-stages button[data-stage="${s}"]`);
        const shown = await page.evaluate(() => ({
          standing: [...document.querySelectorAll('svg .c1s-embankment:not(.c1s-absent)')].map(e => +e.dataset.n),
          pressed: document.querySelector('.c1s-stages button[aria-pressed="true"]').dataset.stage,
        }));
        check(JSON.stringify(shown.standing.sort((a, b) => a - b)) === JSON.stringify(want.standing[s]) &&
              shown.pressed === String(s), `${label}: stage ${s + 1} shows embankments [${want.standing[s]}]`);
      }

      // Hover the first point's line: the tooltip names it and gives its x.
      const hit = page.locator('svg .c1s-point[data-n="1"] .c1s-point-hit');
      const box = await hit.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.7);
      const tip = await page.evaluate(() => {
        const t = document.querySelector('.c1p-tooltip');
        return t && t.style.display !== 'none' ? t.textContent : '';
      });
      const x = want.model.calc_points[0].x;
      check(tip.startsWith('Calculation point') && tip.includes('x' + String(x).replace('-', '−') + ' m'),
            `${label}: hovering point 1 shows it with x = ${x} m ("${tip.slice(0, 60)}…")`);

      if (c.names) {
        const named = await page.evaluate(() => ({
          pwned: window.__pwned !== undefined,
          markup: document.querySelectorAll('img, svg b, main b').length,
          label: document.querySelector('svg .c1s-point[data-n="2"] .c1s-point-label').textContent,
        }));
        check(!named.pwned && named.markup === 0, `${label}: markup in names is not parsed (${named.markup} elements)`);
        const expected = source.from === 'json' ? 'P2 · ' + want.model.calc_points[1].name : 'P2';
        check(named.label === expected, `${label}: point 2 is labelled "${expected}" (is "${named.label}")`);
      }

      if (c.name === 'example' && source.from === 'json') {
        await page.click('.c1s-stages button[data-stage="1"]');
        const shot = path.join(outDir, 'model-view.png');
        await page.screenshot({ path: shot, fullPage: true });
        console.log('screenshot: ' + shot);
        if (process.env.CONSOL1D_UPDATE_EXAMPLES === '1') copyFileSync(shot, path.join(sourceDir, 'examples/model-view.png'));
      }
      await page.close();
    }
  }

  // A set exaggeration draws the example's sand layer (120 m wide, 6 m thick) 6 × 5 / 120 as high as wide.
  const html = path.join(outDir, 'example-x5.html');
  execFileSync(tool, ['view', cases[0].json, '-o', html, '--exaggeration', '5']);
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto('file://' + html);
  const ratio = await page.evaluate(() => {
    const b = document.querySelector('svg .c1s-layer[data-n="5"]').getBBox();
    return b.height / b.width;
  });
  check(Math.abs(ratio - 0.25) < 0.005, `exaggeration 5: sand layer height / width ${ratio.toFixed(4)} = 0.25`);
  await page.close();
} finally {
  await browser.close();
}
if (failed()) {
  console.log(`${failed()} check(s) failed`);
  process.exit(1);
}
