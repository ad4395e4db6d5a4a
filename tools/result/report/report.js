// Page code of the consol1d-result HTML report: builds the tables and the uPlot charts from the JSON the tool
// embedded in the page. Every value comes from the result file; the page computes nothing but positions.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const root = document.getElementById('report');
  const charts = [];  // {id, title, series, plot}: read by the browser test
  window.consol1dReport = { data: data, charts: charts };
  const palette = ['#1f3b73', '#c0392b', '#27ae60', '#8e44ad', '#d35400', '#16a085', '#2c3e50', '#b7950b',
                   '#7f8c8d', '#e84393'];

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    for (const c of [].concat(children || [])) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    return e;
  }
  function num(v) { return v === null || v === undefined ? '–' : String(+Number(v).toPrecision(6)); }
  function table(head, rows, caption) {
    const t = el('table', {}, caption ? [el('caption', {}, caption)] : []);
    t.append(el('thead', {}, [el('tr', {}, head.map(h => el('th', {}, h)))]));
    t.append(el('tbody', {}, rows.map(r => el('tr', {}, r.map(c => el('td', {}, typeof c === 'number' ? num(c) : c))))));
    return t;
  }
  function section(title, id) {
    const s = el('section', { id: id }, [el('h2', {}, title)]);
    root.append(s);
    return s;
  }

  const stages = data.summary.stages;
  // Shades the stage periods (after re-timing) behind the curves and names each stage at the top.
  function shadeStages(u) {
    const ctx = u.ctx;
    const { left, top, width, height } = u.bbox;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    stages.forEach((s, k) => {
      const x0 = u.valToPos(s.start, 'x', true);
      const x1 = u.valToPos(Math.max(s.end, s.start + 0.5), 'x', true);
      ctx.fillStyle = k % 2 ? 'rgba(230,126,34,0.13)' : 'rgba(52,152,219,0.13)';
      ctx.fillRect(x0, top, x1 - x0, height);
      ctx.fillStyle = '#555';
      ctx.font = `${Math.round(11 * devicePixelRatio)}px sans-serif`;
      ctx.fillText('stage ' + s.id, x0 + 3, top + 14 * devicePixelRatio);
    });
    ctx.restore();
  }
  window.consol1dReport.shadeStages = shadeStages;  // rigorous.js shades its charts alike

  let pending = [];
  function chart(parent, def) {
    const id = 'chart-' + (charts.length + 1);
    const box = el('div', { class: 'chart', id: id, 'data-series': String(def.series.length) });
    const bar = el('div', { class: 'chart-bar' }, [el('span', { class: 'chart-title' }, def.title)]);
    const save = el('button', { type: 'button' }, 'Save PNG');
    bar.append(save);
    const body = el('div', { class: 'chart-body' });
    box.append(bar, body);
    parent.append(box);
    const entry = { id: id, title: def.title, series: def.series.length, plot: null };
    charts.push(entry);
    entry.render = function () {
      if (entry.plot) return;
      const opts = {
        width: Math.max(480, Math.min(1100, body.clientWidth || 900)),
        height: def.height || 300,
        scales: { x: { time: false } },
        axes: [{ label: def.xLabel }, { label: def.yLabel, size: 70 }],
        series: [{ label: def.xLabel, value: (u, v) => num(v) }].concat(def.series.map((s, k) => Object.assign({
          label: s.label, stroke: palette[k % palette.length], width: k === 0 && def.boldFirst ? 2.5 : 1.5,
          value: (u, v) => num(v), points: { show: def.points || false }, spanGaps: s.spanGaps || false,
        }, s.marker ? { stroke: '#000', fill: '#f1c40f', width: 1, paths: () => null,
                        points: { show: true, size: 8, stroke: '#000', fill: '#f1c40f' } } : {}))),
        hooks: def.shade ? { drawClear: [shadeStages] } : {},
        cursor: { drag: { x: true, y: false } },
      };
      const series = [def.x].concat(def.series.map(s => s.y));
      entry.plot = new uPlot(opts, series, body);
      box.setAttribute('data-rendered', '1');
      // Time from the start of navigation to the first drawn chart, for the page benchmark.
      if (window.consol1dReport.firstChartMs === undefined) window.consol1dReport.firstChartMs = performance.now();
    };
    save.addEventListener('click', () => {
      entry.render();
      const a = el('a', { download: id + '.png', href: entry.plot.ctx.canvas.toDataURL('image/png') });
      a.click();
    });
    pending.push(entry);
    return entry;
  }

  function timeChart(parent, title, yLabel, chartData, boldFirst, measured) {
    const def = { title: title, xLabel: 'day', yLabel: yLabel, x: chartData.x, series: chartData.series,
                   shade: true, boldFirst: boldFirst };
    return chart(parent, measured ? withMeasured(def, measured) : def);
  }

  // Plate readings as markers over the curves: their days join the chart's day axis, where the curves have
  // gaps that the line spans, and the readings have values only on their own days.
  function withMeasured(def, m) {
    const x = [], ys = def.series.map(() => []), readings = [];
    let i = 0, k = 0;
    while (i < def.x.length || k < m.day.length) {
      if (k >= m.day.length || (i < def.x.length && def.x[i] <= m.day[k])) {
        const same = k < m.day.length && def.x[i] === m.day[k];
        x.push(def.x[i]);
        def.series.forEach((s, n) => ys[n].push(s.y[i]));
        readings.push(same ? m.measured[k++] : null);
        i++;
      } else {
        x.push(m.day[k]);
        def.series.forEach((s, n) => ys[n].push(undefined));
        readings.push(m.measured[k++]);
      }
    }
    const series = def.series.map((s, n) => ({ label: s.label, y: ys[n], spanGaps: true }));
    series.push({ label: 'measured', y: readings, marker: true });
    return Object.assign({}, def, { x: x, series: series });
  }

  // Summary
  const sum = section('Model', 'model');
  const c = data.summary.counts;
  sum.append(el('p', {}, `File ${data.summary.file}. ${c.calculation_points} calculation points, ${c.layers} layers ` +
                         `(soil elements), ${c.materials} materials, ${c.embankments} embankments, ` +
                         `${c.improvement_sets} improvement sets, ${c.stages} stages, ${c.time_points} time points ` +
                         `(day 0 to ${c.time_points - 1}).`));
  sum.append(table(['stage', 'id', 'code', 'input start', 'input end', 'start after re-timing', 'end after re-timing'],
                   stages.map(s => [String(s.n), String(s.id), s.code > 0 ? 'load ' + s.code : 'removal ' + s.code,
                                    String(s.input_start), String(s.input_end), String(s.start), String(s.end)]),
                   'Stage timeline (days)'));
  sum.append(el('p', { class: 'note' }, 'The result file holds the re-timed start of each stage; its end is taken as ' +
                'min(start + input duration, last day of the curves).'));
  sum.append(table(['material', 'id', 'cu0 (kN/m²)', 'φ0 (°)'],
                   data.summary.materials.map(m => [String(m.n), String(m.id), m.cu0, m.phi0]), 'Materials'));
  sum.append(table(['layer', 'id', 'improvement set id'],
                   data.summary.layer_ids.map((id, i) => [String(i + 1), String(id),
                                                          String(data.summary.layer_improvement_ids[i] || 'none')]),
                   'Layers'));
  if (data.decimated) {
    sum.append(el('p', { class: 'note decimated' },
                  `This result has more than ${data.full_values_limit} curve values: every curve is shown as its ` +
                  `lowest and highest value in each of ${data.columns} columns of days, so peaks are kept. ` +
                  'The CSV export (consol1d-result csv) holds every value.'));
  }
  sum.append(el('p', { class: 'note' }, 'Average degree of consolidation of a point: U(t) = the sum over its ' +
                'sublayers of the settlement curve of the last stage, divided by the sum of their final settlements ' +
                'after the last stage. Drag across a chart to zoom, double-click to reset, click a legend entry to ' +
                'hide or show its curve.'));

  // Calculation points
  for (const p of data.points) {
    const s = section(`Calculation point ${p.n} (id ${p.id})`, 'point-' + p.n);
    if (p.settlement) {
      timeChart(s, `Point ${p.id}: settlement` + (p.measured ? ' and plate readings' : ''), 'settlement (m)',
                p.settlement, true, p.measured);
    }
    if (window.consol1dRigorous) window.consol1dRigorous.point(s, p, data);  // rigorous.js
    if (p.measured) {
      const m = p.measured;
      s.append(table(['day', 'measured (m)', 'predicted (m)', 'residual (m)'],
                     m.day.map((d, i) => [d, m.measured[i], m.predicted[i], m.residual[i]]),
                     `Plate readings: RMSE ${num(m.rmse)} m, bias ${num(m.bias)} m (measured − predicted)`));
    }
    if (p.degree) timeChart(s, `Point ${p.id}: average degree of consolidation U`, 'U', p.degree, false);
    const subs = p.sublayers;
    if (subs.length && subs[0].final) {
      const rows = subs.map(b => [String(b.j), b.top, b.bottom, String(b.layer)].concat(b.final));
      rows.push(['all', '', '', ''].concat(stages.map((_, k) => subs.reduce((a, b) => a + b.final[k], 0))));
      s.append(table(['sublayer', 'top (m)', 'bottom (m)', 'layer'].concat(stages.map(t => 'after stage ' + t.id)),
                     rows, 'Final settlement (m) by stage'));
      const order = subs.slice().sort((a, b) => (a.top + a.bottom) - (b.top + b.bottom));
      const profile = [{ label: 'initial', y: order.map(b => b.initial_stress) }].concat(
          stages.map((t, k) => ({ label: 'after stage ' + t.id, y: order.map(b => b.initial_stress + b.stress_total[k]) })));
      chart(s, { title: `Point ${p.id}: stress profile (sublayer middles)`, xLabel: 'elevation (m)',
                 yLabel: 'stress (kN/m²)', x: order.map(b => (b.top + b.bottom) / 2), series: profile, points: true });
      s.append(table(['sublayer', 'initial (kN/m²)'].concat(stages.map(t => 'increment to stage ' + t.id)),
                     subs.map(b => [String(b.j), b.initial_stress].concat(b.stress_total)), 'Stresses'));
    }
    s.append(table(['sublayer', 'secondary settlement (m)', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'],
                   subs.map(b => [String(b.j), b.secondary].concat(b.drain)), 'Drain factors and secondary settlement'));
  }

  // Soil elements
  for (const e of data.elements) {
    const s = section(`Soil element ${e.n} (layer id ${e.id})`, 'element-' + e.n);
    if (e.settlement) timeChart(s, `Element ${e.id}: settlement`, 'settlement (m)', e.settlement, false);
    if (e.stages) {
      s.append(table(['stage', 'degree at stage end', 'cu (kN/m²)', 'φ (°)'],
                     e.stages.map((r, k) => [String(stages[k].id), r.degree, r.cu, r.phi]),
                     `Strength by stage (cu base ${num(e.cu_base)} kN/m², φ first ${num(e.phi_first)}°)`));
    }
    if (e.sublayers.length && e.sublayers[0].final) {
      s.append(table(['sublayer', 'top (m)', 'bottom (m)', 'initial stress (kN/m²)']
                         .concat(stages.map(t => 'final settlement after stage ' + t.id)),
                     e.sublayers.map(b => [String(b.i), b.top, b.bottom, b.initial_stress].concat(b.final)),
                     'Sublayers'));
    }
    s.append(table(['sublayer', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'],
                   e.sublayers.map(b => [String(b.i)].concat(b.drain)), 'Drain factors'));
  }

  if (data.piles.length) {
    const s = section('Compaction piles', 'piles');
    s.append(table(['improvement set', 'id', 'area ratio', 'stress factor clay', 'stress factor sand'],
                   data.piles.map(q => [String(q.n), String(q.id), q.area_ratio, q.clay, q.sand])));
  }

  // Many charts are drawn as they scroll into view, so a large report shows its first chart at once.
  if (pending.length <= 24 || !('IntersectionObserver' in window)) {
    pending.forEach(c => c.render());
  } else {
    const byId = new Map(pending.map(c => [c.id, c]));
    const seen = new IntersectionObserver(entries => {
      for (const en of entries) {
        if (en.isIntersecting) { byId.get(en.target.id).render(); seen.unobserve(en.target); }
      }
    }, { rootMargin: '400px' });
    pending.forEach(c => seen.observe(document.getElementById(c.id)));
  }
  pending = [];
})();
