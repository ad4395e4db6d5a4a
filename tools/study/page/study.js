// Page code of the consol1d-study page: the percentile band of the settlement-time curves, per output its
// histogram beside a chart against each parameter (lines over a grid's levels, a scatter plot of sampled
// variants), and a tornado chart of the rank correlations, drawn with uPlot from the JSON the tool embedded.
// Every number comes from the tool; the page computes nothing but positions.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('study-data').textContent);
  const root = document.getElementById('study');
  const charts = [];  // {id, title, series, plot}
  window.consol1dStudy = { data: data, charts: charts };

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    for (const c of [].concat(children || [])) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    return e;
  }
  function num(v) { return v === null || v === undefined ? '–' : String(+Number(v).toPrecision(6)); }
  function section(title, id) {
    const s = el('section', { id: id }, [el('h2', {}, title)]);
    root.append(s);
    return s;
  }
  function chart(parent, title, opts, series, small) {
    const id = 'chart-' + (charts.length + 1);
    const box = el('div', { class: small ? 'chart small' : 'chart', id: id });
    const body = el('div', { class: 'chart-body' });
    box.append(el('div', { class: 'chart-bar' }, [el('span', { class: 'chart-title' }, title)]), body);
    parent.append(box);
    opts.width = small ? 350 : Math.max(480, Math.min(1100, body.clientWidth || 900));
    opts.height = opts.height || 300;
    const plot = new uPlot(opts, series, body);
    box.setAttribute('data-rendered', '1');
    charts.push({ id: id, title: title, series: series.length - 1, plot: plot });
  }

  const c = data.counts;
  const head = section('Study', 'study-counts');
  head.append(el('p', {}, `${c.variants} variants: ${c.done} done, ${c.failed} failed or not run ` +
                          `(listed in failures.csv). Parameters: ${data.parameters.join(', ')}.`));
  const rows = data.outputs.map(o => [o.name, o.variants, o.undefined, o.failed, o.mean, o.sd, o.p5, o.p50, o.p95]);
  const t = el('table', {}, [el('caption', {}, 'Outputs (summary.csv)')]);
  t.append(el('thead', {}, [el('tr', {}, ['output', 'variants', 'undefined', 'failed', 'mean', 'sd', 'P5', 'P50',
                                          'P95'].map(h => el('th', {}, h)))]));
  t.append(el('tbody', {}, rows.map(r => el('tr', {}, r.map((v, k) => el('td', {}, k === 0 ? v : num(v)))))));
  head.append(t);

  if (data.band) {
    const b = data.band;
    const s = section(`Settlement of point ${data.point} against time`, 'band');
    s.append(el('p', { class: 'note' }, `P5, P50 and P95 over the ${b.variants} done variants on each day shown ` +
                                        '(total settlement, m, growing downward as in the report); the band is ' +
                                        'shaded between P5 and P95.'));
    // Settlement grows downward from 0 at the top, the convention of the report's settlement charts.
    const deepest = Math.max(0, ...b.p95.filter(v => v !== null), ...b.p5.filter(v => v !== null));
    chart(s, 'Settlement percentiles', {
      scales: { x: { time: false }, y: { dir: -1, range: () => [0, deepest > 0 ? deepest * 1.05 : 1] } },
      axes: [{ label: 'day' }, { label: 'settlement (m)', size: 70 }],
      series: [{ label: 'day' },
               { label: 'P5', stroke: '#1f3b73', width: 1 },
               { label: 'P50', stroke: '#c0392b', width: 2 },
               { label: 'P95', stroke: '#1f3b73', width: 1 }],
      bands: [{ series: [3, 1], fill: 'rgba(31,59,115,0.15)' }],
    }, [b.x, b.p5, b.p50, b.p95]);
  }

  const palette = ['#1f3b73', '#c0392b', '#27ae60', '#8e44ad', '#d68910', '#17a589', '#7f8c8d', '#e84393'];
  const label = o => `${o.name} (${o.unit})`;
  // Counts start at 0 and the top leaves a little room; their ticks are whole numbers (1, 2, 5, 10, ...).
  const fromZero = (u, min, max) => [0, max > 0 ? max * 1.08 : 1];
  const wholeSteps = [1, 2, 5].flatMap(m => [1, 10, 100, 1000, 10000].map(e => m * e)).sort((a, b) => a - b);

  function histogramChart(parent, o) {
    const h = o.histogram;
    if (!h) {
      parent.append(el('p', { class: 'note no-value', 'data-output': o.name },
                       `${o.name}: no done variant has a value` + (o.why ? `: ${o.why}.` : '.')));
      return;
    }
    if (h.constant !== undefined) {
      // One value throughout: a histogram would be a single full-width bar, so the value is shown instead.
      parent.append(el('div', { class: 'chart small constant', 'data-output': o.name }, [
        el('div', { class: 'chart-title' }, `${o.name} (${o.variants} variants)`),
        // A day reads "day 120"; a length "0.94 m".
        el('p', { class: 'constant-value' }, o.unit === 'day' ? `day ${num(h.constant)}` : `${num(h.constant)} ${o.unit}`),
        el('p', { class: 'note' }, `the same in every variant with a value`)]));
      return;
    }
    const centres = h.counts.map((_, k) => h.min + (k + 0.5) * h.width);
    chart(parent, `${o.name}: histogram of ${o.variants} variants`, {
      height: 240,
      scales: { x: { time: false, range: [h.min, h.min + h.width * h.counts.length] }, y: { range: fromZero } },
      axes: [{ label: label(o) }, { label: 'variants', size: 50, incrs: wholeSteps }],
      legend: { show: false },
      series: [{ label: o.name }, { label: 'variants', fill: 'rgba(31,59,115,0.5)', stroke: '#1f3b73',
                                    paths: uPlot.paths.bars({ size: [1, Infinity], gap: 1 }), points: { show: false } }],
    }, [centres, h.counts], true);
  }

  // A sampled design: each variant as a point, output against parameter (sorted by the parameter for uPlot).
  function scatterChart(parent, k, j) {
    const o = data.outputs[k], p = data.parameters[j];
    const pairs = data.samples.parameters[j].map((x, i) => [x, data.samples.outputs[k][i]])
                    .filter(q => q[1] !== null).sort((a, b) => a[0] - b[0]);
    if (pairs.length === 0) return;
    chart(parent, `${o.name} against ${p}`, {
      height: 240,
      scales: { x: { time: false } },
      axes: [{ label: p }, { label: label(o), size: 60 }],
      legend: { show: false },
      series: [{ label: p }, { label: o.name, stroke: 'rgba(31,59,115,0.7)', paths: () => null,
                               points: { show: true, size: 4, fill: 'rgba(31,59,115,0.5)' } }],
    }, [pairs.map(q => q[0]), pairs.map(q => q[1])], true);
  }

  // A grid: output against one parameter, a line for each combination of the others (or their P5/P50/P95).
  function gridChart(parent, g) {
    const o = data.outputs[g.output], p = data.parameters[g.parameter];
    chart(parent, `${o.name} against ${p}`, {
      height: 240,
      scales: { x: { time: false } },
      axes: [{ label: p }, { label: label(o), size: 60 }],
      legend: { live: false },
      series: [{ label: p }].concat(g.lines.map((l, i) => ({
        label: l.label, stroke: palette[i % palette.length], width: 2,
        points: { show: true, size: 6 }, spanGaps: false }))),
    }, [g.x].concat(g.lines.map(l => l.y)), true);
  }

  const per = section('Outputs against the parameters', 'outputs');
  per.append(el('p', { class: 'note' }, data.grid
    ? 'Grid design: each output against each parameter, one line for each combination of the other ' +
      'parameters\' levels (above 8 combinations, their P5, P50 and P95 at each level).'
    : 'Each output\'s histogram (about √n equal bins) beside a scatter plot against each parameter ' +
      '(one point per done variant).'));
  data.outputs.forEach((o, k) => {
    const row = el('div', { class: 'output-row', 'data-output': o.name });
    row.append(el('h3', {}, label(o)));
    const charts = el('div', { class: 'chart-row' });
    row.append(charts);
    per.append(row);
    histogramChart(charts, o);
    if (o.histogram && o.histogram.constant !== undefined) return;  // nothing varies to chart
    if (data.grid) {
      for (const g of data.grid) if (g.output === k) gridChart(charts, g);
    } else {
      data.parameters.forEach((_, j) => scatterChart(charts, k, j));
    }
  });

  // Tornado: one bar per parameter, longest on top, from -1 to +1.
  const torn = section('Rank correlation of each parameter with each output (tornado)', 'tornado');
  for (const o of data.outputs) {
    const bars = data.parameters.map((p, k) => ({ p: p, r: o.rank_correlation[k] }))
                   .filter(b => b.r !== null).sort((a, b) => Math.abs(b.r) - Math.abs(a.r));
    const box = el('div', { class: 'tornado', 'data-output': o.name }, [el('div', { class: 'chart-title' }, o.name)]);
    for (const b of bars) {
      const bar = el('div', { class: 'tornado-bar ' + (b.r < 0 ? 'neg' : 'pos') });
      bar.style.width = (50 * Math.abs(b.r)) + '%';
      bar.style.marginLeft = (b.r < 0 ? 50 - 50 * Math.abs(b.r) : 50) + '%';
      box.append(el('div', { class: 'tornado-row' }, [el('span', { class: 'tornado-label' }, b.p),
                                                      el('div', { class: 'tornado-track' }, [bar]),
                                                      el('span', { class: 'tornado-value' }, num(b.r))]));
    }
    if (bars.length === 0) {
      const constant = o.histogram && o.histogram.constant !== undefined;
      box.append(el('p', { class: 'note' }, constant ? 'no rank correlation: the output is the same in every variant'
                                                      : 'no rank correlation (too few variants or constant)'));
    } else {
      // The scale under the bars: ρ from −1 (left end) through 0 (the centre line) to +1 (right end).
      const ticks = el('div', { class: 'tornado-track tornado-scale' },
                       [['−1', 0], ['−0.5', 25], ['0', 50], ['+0.5', 75], ['+1', 100]].map(([text, at]) => {
                         const tick = el('span', {}, text);
                         tick.style.left = at + '%';
                         // The end labels sit inside the track, clear of the row's label.
                         tick.style.transform = `translateX(${at === 0 ? 0 : at === 100 ? -100 : -50}%)`;
                         return tick;
                       }));
      box.append(el('div', { class: 'tornado-row' }, [el('span', { class: 'tornado-label' }, 'Spearman ρ'), ticks,
                                                      el('span', { class: 'tornado-value' }, '')]));
    }
    torn.append(box);
  }
}());
