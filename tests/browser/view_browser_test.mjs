// Browser test of `consol1d-model view`: draws the example model, the all-loads fixture and a fixture with three
// improved zones and names holding markup, from their JSON and from their input files, opens each page in headless
// Chromium (driven by playwright-core) and checks the drawing against the models: one shape per layer and
// embankment, one line per calculation point with a tick per sublayer boundary the solver's reader reports, the
// stage selector with the embankments standing at the end of each stage, a soil element mark per layer, axes in
// metres, the vertical exaggeration, a hovered point, and names shown as text; the all-loads fixture's four load
// kinds with their magnitudes and its replaced and removed layers by stage, and the improved zones' hatches
// (drains and the two kinds of piles told apart, at their spacing). Saves the example's screenshot (with
// CONSOL1D_SAVE_EXAMPLES=1 also as examples/model-view.png).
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

// Visible shapes of a class and their texts, at the stage shown.
async function shown(page, cls) {
  return page.evaluate(c => [...document.querySelectorAll('svg .' + c + ':not(.c1s-absent)')]
                              .map(e => ({ n: e.dataset.n, cls: e.getAttribute('class'), text: e.textContent })), cls);
}
async function hoverText(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  return page.evaluate(() => {
    const t = document.querySelector('.c1p-tooltip');
    return t && t.style.display !== 'none' ? t.textContent : '';
  });
}

// all-loads: stage 1 places the point (−100 kN) and line (−20 kN/m) loads at x = 30; stage 2 the strip
// (−10 to −12 kN/m² over x −40 to −20) and rectangular (−15 kN/m², y −5 to 5 m) loads and replaces layer 2 by
// material 3; stage 3 removes the strip, the rectangle and layer 1.
async function allLoads(page, label) {
  await page.click('.c1s-stages button[data-stage="1"]');
  const loads = Object.fromEntries((await shown(page, 'c1s-load')).map(l => [l.cls.replace('c1s-load c1s-load-', ''), l.text]));
  check(JSON.stringify(loads) === JSON.stringify({ point: '100 kN', line: '20 kN/m', strip: '10–12 kN/m²',
                                                   rect: '15 kN/m² · y −5 to 5 m' }),
        `${label}: stage 2 draws the four load kinds with their magnitudes (${JSON.stringify(loads)})`);
  let layers = await shown(page, 'c1s-layer');
  check(/c1s-replaced/.test(layers[1].cls) && !/c1s-replaced|c1s-removed/.test(layers[0].cls),
        `${label}: stage 2 marks layer 2 replaced (${layers.map(l => l.cls)})`);
  const caption = await page.evaluate(() => document.querySelector('.c1s-caption').textContent);
  check(caption.includes('placed strip load 1, rectangular load 1') && caption.includes('layer 2 → material 3'),
        `${label}: the stage 2 caption names what it places and replaces ("${caption}")`);
  const tip = await hoverText(page, 'svg .c1s-load-rect');
  check(tip.startsWith('Rectangular load 1') && tip.includes('−15') && tip.includes('presses down'),
        `${label}: hovering the rectangular load shows its value ("${tip.slice(0, 80)}…")`);

  await page.click('.c1s-stages button[data-stage="2"]');
  const kinds = (await shown(page, 'c1s-load')).map(l => l.cls.replace('c1s-load c1s-load-', ''));
  layers = await shown(page, 'c1s-layer');
  check(JSON.stringify(kinds) === '["point","line"]', `${label}: stage 3 leaves the point and line loads (${kinds})`);
  check(/c1s-removed/.test(layers[0].cls) && /c1s-replaced/.test(layers[1].cls),
        `${label}: stage 3 shows layer 1 removed and layer 2 still replaced (${layers.map(l => l.cls)})`);
}

// improved-zones: layer 2 has sand compaction piles (triangular, 2 m), layer 3 drains (square, 1.2 m), layer 4
// gravel compaction piles (square, 2.5 m); layers 1 and 5 are not improved.
async function improvedZones(page, label) {
  const hatch = await page.evaluate(() => {
    const crust = document.querySelector('svg .c1s-layer[data-n="1"]').getBBox();
    const pxPerM = crust.width / 80;  // the crust spans x −40 to 40
    return [...document.querySelectorAll('svg .c1s-hatch')].map(h => {
      const pat = document.getElementById(h.getAttribute('fill').slice(5, -1));
      return { n: h.dataset.n, mark: pat.firstElementChild.tagName,
               dashed: pat.firstElementChild.getAttribute('stroke-dasharray') !== null,
               spacing: +(pat.getAttribute('width') / pxPerM).toFixed(2) };
    });
  });
  check(JSON.stringify(hatch) === JSON.stringify([{ n: '2', mark: 'rect', dashed: false, spacing: 2 },
                                                 { n: '3', mark: 'line', dashed: false, spacing: 1.2 },
                                                 { n: '4', mark: 'circle', dashed: false, spacing: 2.5 }]),
        `${label}: sand piles as columns, drains as lines, gravel piles as dots, each at its spacing (${JSON.stringify(hatch)})`);
  const legend = await page.evaluate(() => [...document.querySelectorAll('.c1s-legend-group')]
                                              .find(g => g.textContent.startsWith('Ground improvement')).textContent);
  for (const t of ['sand compaction piles · triangular pattern · spacing s 2 m', 'vertical drains · square pattern · spacing s 1.2 m',
                   'gravel compaction piles · square pattern · spacing s 2.5 m'])
    check(legend.includes(t), `${label}: the improvement legend says "${t}"`);
}

const cases = [
  { name: 'example', json: path.join(sourceDir, 'examples/two-clay-layers.json') },
  { name: 'all-loads', json: path.join(sourceDir, 'tests/fixtures/all-loads.json'), extra: allLoads },
  { name: 'improved-zones', json: path.join(sourceDir, 'tests/browser/fixtures/improved-zones.json'), names: true,
    extra: improvedZones },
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
        elements: document.querySelectorAll('svg .c1s-element path').length,
        axes: [...document.querySelectorAll('svg .c1s-axis-title')].map(t => t.textContent),
      }));
      check(counts.layers === want.layers, `${label}: ${want.layers} layer shapes (has ${counts.layers})`);
      check(counts.embankments === want.embankments, `${label}: ${want.embankments} embankment shapes (has ${counts.embankments})`);
      check(counts.points === want.points, `${label}: ${want.points} point lines (has ${counts.points})`);
      check(counts.lines.every(h => h > 20), `${label}: every point line is drawn down its column (${counts.lines.map(Math.round)})`);
      check(JSON.stringify(counts.ticks) === JSON.stringify(want.sublayers.map(n => n + 1)),
            `${label}: a tick at each sublayer boundary the reader reports (${counts.ticks} for ${want.sublayers} sublayers)`);
      check(counts.buttons === want.stages + 1, `${label}: stage selector with the ground and ${want.stages} stages`);
      check(counts.elements === want.layers, `${label}: a soil element mark for each of the ${want.layers} layers (has ${counts.elements})`);
      check(JSON.stringify(counts.axes) === '["x (m)","elevation (m)"]', `${label}: axes in metres (${counts.axes})`);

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

      if (c.extra) await c.extra(page, label);

      if (c.name === 'example' && source.from === 'json') {
        await page.click('.c1s-stages button[data-stage="1"]');
        const shot = path.join(outDir, 'model-view.png');
        await page.screenshot({ path: shot, fullPage: true });
        console.log('screenshot: ' + shot);
        if (process.env.CONSOL1D_SAVE_EXAMPLES === '1') copyFileSync(shot, path.join(sourceDir, 'examples/model-view.png'));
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
