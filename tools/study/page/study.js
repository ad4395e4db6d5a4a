// Page code of the consol1d-study page: the percentile band of the settlement-time curves, a histogram of each
// output and a tornado chart of the rank correlations, drawn with uPlot from the JSON the tool embedded. Every
// number comes from the tool; the page computes nothing but positions.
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
  function chart(parent, title, opts, series) {
    const id = 'chart-' + (charts.length + 1);
    const box = el('div', { class: 'chart', id: id });
    const body = el('div', { class: 'chart-body' });
    box.append(el('div', { class: 'chart-bar' }, [el('span', { class: 'chart-title' }, title)]), body);
    parent.append(box);
    opts.width = Math.max(480, Math.min(1100, body.clientWidth || 900));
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
                                        '(total settlement, m); the band is shaded between P5 and P95.'));
    chart(s, 'Settlement percentiles', {
      scales: { x: { time: false } },
      axes: [{ label: 'day' }, { label: 'settlement (m)', size: 70 }],
      series: [{ label: 'day' },
               { label: 'P5', stroke: '#1f3b73', width: 1 },
               { label: 'P50', stroke: '#c0392b', width: 2 },
               { label: 'P95', stroke: '#1f3b73', width: 1 }],
      bands: [{ series: [3, 1], fill: 'rgba(31,59,115,0.15)' }],
    }, [b.x, b.p5, b.p50, b.p95]);
  }

  const hist = section('Histograms', 'histograms');
  for (const o of data.outputs) {
    if (!o.histogram) {
      hist.append(el('p', { class: 'note' }, `${o.name}: no variant has a value.`));
      continue;
    }
    const h = o.histogram;
    const centres = h.counts.map((_, k) => h.min + (k + 0.5) * h.width);
    chart(hist, `${o.name} (${o.variants} variants)`, {
      height: 220,
      scales: { x: { time: false, range: [h.min, h.min + h.width * h.counts.length] } },
      axes: [{ label: o.name }, { label: 'variants', size: 60 }],
      series: [{ label: o.name }, { label: 'variants', fill: 'rgba(31,59,115,0.5)', stroke: '#1f3b73',
                                    paths: uPlot.paths.bars({ size: [1, Infinity], gap: 1 }), points: { show: false } }],
    }, [centres, h.counts]);
  }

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
    if (bars.length === 0) box.append(el('p', { class: 'note' }, 'no rank correlation (too few variants or constant)'));
    torn.append(box);
  }
}());
