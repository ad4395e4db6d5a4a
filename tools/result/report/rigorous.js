// Page code of the rigorous check in the consol1d-result HTML report: for each calculation point a chart of the
// solver's total settlement beside the rigorous model's (settlement grows downward), the difference, and the
// table of differences at the stage ends. Every number comes from the embedded JSON ("rigorous").
(function () {
  'use strict';
  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
    for (const c of [].concat(children === undefined ? [] : children)) e.append(c);
    return e;
  }
  function num(v) { return v === null || v === undefined ? '–' : String(+Number(v).toPrecision(4)); }
  // Table values at a fixed number of decimals, so a column reads down (settlement to the mm, % to 0.1).
  function fixed(v, d) { return v === null || v === undefined || !isFinite(v) ? '–' : Number(v).toFixed(d); }
  const charts = [];

  function plot(parent, id, title, x, series, yLabel, unit, downward) {
    const box = el('div', { class: 'chart', id: id, 'data-series': String(series.length) });
    const body = el('div', { class: 'chart-body', style: 'min-height: 0' });
    const save = el('button', { type: 'button' }, 'Save PNG');
    box.append(el('div', { class: 'chart-bar' }, [el('span', { class: 'chart-title' }, title), save]), body);
    parent.append(box);
    const opts = {
      width: window.consol1dReport.printWidth || Math.max(480, Math.min(1100, parent.clientWidth || 900)),
      height: downward ? 300 : 220,
      // Lines between exact positions: rounded to whole pixels a slow late curve reads as a staircase.
      pxAlign: 0,
      // Downward settlement leaves a band above zero for the stage names.
      scales: { x: { time: false },
                y: downward ? { dir: -1, range: (u, lo, hi) => [Math.min(lo, 0) - 0.12 * (hi - Math.min(lo, 0) || 1), hi * 1.04] }
                            : {} },
      axes: [{ label: `time (${window.consol1dReport.timeUnit || 'days'})` }, { label: yLabel, size: 70 }],
      series: [{ label: 'time', value: (u, v) => num(v) }].concat(series.map(s => ({
        label: s.label, stroke: s.colour, width: s.width || 1.5, dash: s.dash,
        value: (u, v) => (v === null || v === undefined ? '–' : num(v) + ' ' + unit),
      }))),
      cursor: { drag: { x: true, y: false } },
      legend: { live: !window.consol1dReport.printWidth },  // no cursor on paper: the names alone
      hooks: window.consol1dReport.shadeStages ? { drawClear: [window.consol1dReport.shadeStages] } : {},
    };
    const p = new uPlot(opts, [x].concat(series.map(s => s.y)), body);
    box.setAttribute('data-rendered', '1');
    save.addEventListener('click', () => {
      el('a', { download: id + '.png', href: p.ctx.canvas.toDataURL('image/png') }).click();
    });
    charts.push({ id: id, title: title, plot: p });
  }

  // Called by the report for each calculation point's section.
  function point(section, p, data) {
    const r = data.rigorous;
    if (!r) return;
    const q = r.points.find(x => x.n === p.n);
    if (!q) return;
    const x = q.rigorous.map((_, i) => i * r.step);
    // Millimetres where every value of the point is below 0.1 m, as on the report's other charts; the table
    // to the millimetre (0.1 mm in millimetres).
    let largest = Math.abs(q.final || 0);
    for (const v of q.solver.concat(q.rigorous)) if (isFinite(v)) largest = Math.max(largest, Math.abs(v));
    const mm = largest < 0.1, unit = mm ? 'mm' : 'm', k = mm ? 1000 : 1, d = mm ? 1 : 3;
    const scaled = y => y.map(v => (v === null || v === undefined ? v : v * k));
    plot(section, 'rigorous-' + p.n, `Point ${p.id}: settlement, solver and rigorous model`, x, [
      { label: 'solver', y: scaled(q.solver), colour: '#1f3b73', width: 2.5 },
      { label: 'rigorous model', y: scaled(q.rigorous), colour: '#c0392b', width: 2, dash: [6, 4] },
    ], `settlement (${unit})`, unit, true);
    plot(section, 'rigorous-difference-' + p.n, `Point ${p.id}: rigorous − solver`, x, [
      { label: 'difference', y: scaled(q.rigorous.map((v, i) => v - q.solver[i])), colour: '#8e44ad' },
    ], `difference (${unit})`, unit, false);
    const u = v => (q.final ? v / q.final : null);
    const rows = q.rows.map(w => [w[0], String(w[1]), fixed(w[2] * k, d), fixed(w[3] * k, d), fixed(w[4] * k, d),
                                  fixed(w[5], 1), fixed(u(w[2]), 2), fixed(u(w[3]), 2)]);
    const t = el('table', { class: 'rigorous-table' });
    t.append(el('caption', {}, `Rigorous check of point ${p.id} (final settlement ${fixed(q.final * k, d)} ${unit}): ` +
                                'positive differences mean the rigorous model settles more; U is the settlement over ' +
                                'the final settlement after the last stage'));
    t.append(el('tr', {}, ['', 'day', `solver (${unit})`, `rigorous (${unit})`, `difference (${unit})`, '% of final',
                           'U solver', 'U rigorous']
                             .map(h => el('th', {}, h))));
    for (const w of rows) t.append(el('tr', {}, w.map((v, k) => el('td', k ? { class: 'num' } : {}, v))));
    section.append(t);
  }

  window.consol1dRigorous = { point: point, charts: charts };
})();
