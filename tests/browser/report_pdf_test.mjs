// Printing the report: runs the example, prints its report with the model to PDF through the tool's --pdf
// (headless Chromium), renders the PDF's pages to PNG with pdftoppm and counts them; then lays the same page out
// in the browser with the print stylesheet on A4 pages (the page content flowed into page-sized columns, which
// Chromium breaks by the same rules as printed pages) and checks that no chart or table box crosses a page
// boundary, that no button or slider is printed, and that the browser's page count is the PDF's.
//   node report_pdf_test.mjs SOURCE_DIR BUILD_DIR OUT_DIR
// Exit status 77 (a skip for CTest) when chromium, playwright-core or pdftoppm is missing.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';

import { SKIP, browserLauncher, checker, onPath } from './browser_support.mjs';

const [sourceDir, buildDir, outDir] = process.argv.slice(2);
if (!onPath('pdftoppm')) { console.log('SKIP: no pdftoppm (poppler-utils; scripts/setup installs it)'); process.exit(SKIP); }
const browser = await browserLauncher(sourceDir)();

rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
const tool = name => path.join(buildDir, name);
const model = path.join(sourceDir, 'examples/two-clay-layers.json');
execFileSync(tool('tools/model/consol1d-model'), ['build', model, '-o', path.join(outDir, 'two-clay-layers.in')]);
execFileSync(tool('consol1d'), ['two-clay-layers.in'], { cwd: outDir });
const gnp = path.join(outDir, 'two-clay-layers_example.GNP');
const html = path.join(outDir, 'report.html'), pdf = path.join(outDir, 'report.pdf');
execFileSync(tool('tools/result/consol1d-result'), ['report', gnp, '--model', model, '-o', html, '--pdf', pdf]);

const { check, failed } = checker();

execFileSync('pdftoppm', ['-r', '40', '-png', pdf, path.join(outDir, 'page')]);
const pngs = readdirSync(outDir).filter(f => /^page-\d+\.png$/.test(f));
check(pngs.length >= 3, `the PDF renders to several PNG pages (${pngs.length})`);
// The page's own header and footer, not the browser's (which would name the temporary page's file URL).
const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
const numbers = [...text.matchAll(/page (\d+) of (\d+)/g)].map(m => `${m[1]}/${m[2]}`);
check(JSON.stringify(numbers) === JSON.stringify(pngs.map((_, k) => `${k + 1}/${pngs.length}`)),
      `every page numbered "page k of ${pngs.length}" (${numbers.join(' ')})`);
check(!text.includes('file://') && text.includes('example — consol1d report: two-clay-layers_example.GNP'),
      'the header holds the page title and no file URL');

// A4 portrait with the stylesheet's 14 mm × 12 mm margins: the content box of a page in CSS pixels.
const mm = 96 / 25.4;
const pageW = (210 - 24) * mm, pageH = (297 - 28) * mm;
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto('file://' + html + '#print=a4');
  await page.waitForFunction(() => window.consol1dReport && window.consol1dReport.charts.every(c => c.plot));
  await page.emulateMedia({ media: 'print' });
  check(errors.length === 0, `no script errors (${errors.join('; ')})`);
  const printed = await page.evaluate(() => [...document.querySelectorAll('button, input')]
    .filter(e => getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0).length);
  check(printed === 0, `no button or slider printed (${printed} visible)`);
  const layout = await page.evaluate(([w, h]) => {
    // The body's content flows into columns of exactly one page's content box.
    const s = document.body.style;
    Object.assign(s, { width: `${w}px`, height: `${h}px`, columnWidth: `${w}px`, columnGap: '0px',
                       columnFill: 'auto', margin: '0', padding: '0', maxWidth: 'none' });
    const origin = document.body.getBoundingClientRect();
    const boxes = [...document.querySelectorAll('.chart, table:not(.u-legend), .schedule svg')].map(e => {
      const rects = [...e.getClientRects()];
      const r = e.getBoundingClientRect();
      return { what: e.id || e.querySelector('caption, .chart-title')?.textContent || e.tagName,
               fragments: rects.length, top: r.top - origin.top, bottom: r.bottom - origin.top,
               left: r.left - origin.left, width: r.width };
    });
    return { boxes, pages: Math.round(document.body.scrollWidth / w) };
  }, [pageW, pageH]);
  for (const b of layout.boxes) {
    const column = Math.floor((b.left + 1) / pageW);
    const inside = b.fragments === 1 && b.top >= -1 && b.bottom <= pageH + 1 && b.left + b.width <= (column + 1) * pageW + 1;
    check(inside, `${b.what}: on one page (page ${column + 1}, ${Math.round(b.top)}–${Math.round(b.bottom)} px)`);
  }
  check(layout.pages === pngs.length, `the browser's A4 layout has the PDF's ${pngs.length} pages (${layout.pages})`);
} finally {
  await browser.close();
}
if (failed()) {
  console.log(`${failed()} check(s) failed`);
  process.exit(1);
}
