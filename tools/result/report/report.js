// Page code of the consol1d-result HTML report: builds the overview, the tables and the uPlot charts from the
// JSON the tool embedded in the page. Every value comes from the result file (and the model beside it); the
// page computes nothing but positions, sums for display and look-ups.
//
// Conventions: settlement axes grow downward (0 at the top), time axes can switch to log time, profiles put
// elevation on the vertical axis (growing upward), tables show 4 significant digits with the full value on
// hover, chart legends show the full value.
//
// Extensions (their own files, embedded before this one) push objects onto window.consol1dReportExtensions:
//   { point(section, point, api) {...}, element(section, element, api) {...}, overview(section, api) {...} }
// and are called once per block with the helpers in `api` (chart, table, note, label, data).
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const root = document.getElementById('report');
  const model = data.model || null;
  const printMatch = /print=(a4|letter)/.exec(location.hash);
  const printPaper = printMatch ? printMatch[1] : null;
  const kPrintWidth = 680;  // CSS px of a chart on an A4 or Letter portrait page inside the margins
  const charts = [];  // {id, title, series, plot, kind}: read by the browser test
  const extensions = window.consol1dReportExtensions || [];
  window.consol1dReport = { data: data, charts: charts };
  // Ten hues a reader tells apart on screen and on paper (a chart of seven points uses seven).
  const palette = ['#1f3b73', '#c0392b', '#27ae60', '#8e44ad', '#d35400', '#0fa3c4', '#8b5a2b', '#b7950b',
                   '#7f8c8d', '#e84393'];
  const stages = data.summary.stages;
  const timeUnits = { 1: 's', 2: 'min', 3: 'h', 4: 'days', 5: 'years' };
  const timeUnit = timeUnits[data.summary.time_unit_code] || 'time units';
  const lastDay = data.summary.counts.time_points - 1;

  // ---- helpers ----
  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    for (const c of [].concat(children === undefined ? [] : children)) {
      e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return e;
  }
  // Four significant digits for people (whole numbers stay whole); the full value goes into the title.
  function sig(v, digits) {
    if (v === null || v === undefined || Number.isNaN(v)) return '–';
    if (v === 0) return '0';
    const d = digits || 4;
    if (Math.abs(v) >= Math.pow(10, d)) return String(Math.round(v));
    const t = Number(v).toPrecision(d);
    return t.includes('e') ? t : String(+t);
  }
  function full(v) { return v === null || v === undefined ? '–' : String(v); }
  // A table cell: numbers rounded with their full value on hover, strings as given.
  function td(c) {
    if (typeof c === 'number') return el('td', { title: full(c) }, sig(c));
    if (c instanceof Node) return el('td', {}, c);
    return el('td', {}, c === null || c === undefined ? '–' : c);
  }
  function table(head, rows, caption, cls) {
    const t = el('table', cls ? { class: cls } : {}, caption ? [el('caption', {}, caption)] : []);
    t.append(el('thead', {}, [el('tr', {}, head.map(h => el('th', {}, h)))]));
    t.append(el('tbody', {}, rows.map(r => {
      const tr = el('tr', {}, r.cells ? r.cells.map(td) : r.map(td));
      if (r.cls) tr.setAttribute('class', r.cls);
      return tr;
    })));
    return t;
  }
  function note(parent, text, cls) {
    const p = el('p', { class: 'note' + (cls ? ' ' + cls : '') }, text);
    parent.append(p);
    return p;
  }
  const toc = [];
  function section(title, id, level) {
    const s = el('section', { id: id, class: 'block' }, [el(level === 3 ? 'h3' : 'h2', {}, title)]);
    root.append(s);
    toc.push({ id: id, title: title, level: level || 2 });
    return s;
  }
  function allZero(values) { return values.every(v => v === 0 || v === null || v === undefined); }

  // Names: the JSON model's "name" beside the id; ids everywhere, positions only where a column says so.
  function named(kind, list, id, n) {
    const m = list && list[n - 1];
    return m && m.name ? `${kind} ${id} “${m.name}”` : `${kind} ${id}`;
  }
  const pointLabel = p => named('point', model && model.points, p.id, p.n);
  const stageLabel = k => named('stage', model && model.stages, stages[k].id, k + 1);
  function layerLabel(n) {
    if (!n) return 'none';
    const id = data.summary.layer_ids[n - 1];
    const m = model && model.layers[n - 1];
    return m && m.name ? `${id} “${m.name}”` : String(id);
  }
  const stageName = k => { const m = model && model.stages[k]; return m && m.name ? ` “${m.name}”` : ''; };

  // ---- axes ----
  // Length values: millimetres when every value is below 0.1 m, else metres.
  function lengthScale(series) {
    let max = 0;
    for (const s of series) for (const v of s.y) if (v !== null && v !== undefined) max = Math.max(max, Math.abs(v));
    return max < 0.1 ? { unit: 'mm', factor: 1000 } : { unit: 'm', factor: 1 };
  }
  // Tick labels with as many decimals as the tick spacing needs, so small ranges never read "0, 0, 0".
  function tickValues(factor) {
    return (u, splits, axisIdx, space, incr) => {
      const step = Math.abs(incr * factor);
      let decimals = 0;  // the fewest decimals that write the tick spacing exactly
      while (decimals < 12 && step > 0 && Number.isFinite(step) &&
             Math.abs(Math.round(step * 10 ** decimals) - step * 10 ** decimals) > 1e-6) decimals++;
      return splits.map(v => v === null ? '' : (v * factor).toFixed(decimals));
    };
  }
  function logTickValues() {
    return (u, splits) => splits.map(v => v === null ? '' : String(+v.toPrecision(6)));
  }

  // Stage periods (after re-timing) shaded behind time charts, each named at the top.
  function shadeStages(u) {
    const ctx = u.ctx;
    const { left, top, width, height } = u.bbox;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    stages.forEach((s, k) => {
      const start = u.scales.x.distr === 3 ? Math.max(s.start, u.scales.x.min) : s.start;
      const x0 = u.valToPos(start, 'x', true);
      const x1 = u.valToPos(Math.max(s.end, start + 0.5), 'x', true);
      ctx.fillStyle = k % 2 ? 'rgba(230,126,34,0.13)' : 'rgba(52,152,219,0.13)';
      ctx.fillRect(x0, top, x1 - x0, height);
      ctx.fillStyle = '#555';
      ctx.font = `${Math.round(11 * devicePixelRatio)}px sans-serif`;
      ctx.fillText('stage ' + s.id, x0 + 3, top + 14 * devicePixelRatio);
    });
    ctx.restore();
  }
  window.consol1dReport.shadeStages = shadeStages;  // rigorous.js shades its charts alike
  window.consol1dReport.timeUnit = timeUnit;  // and labels their time axes alike
  window.consol1dReport.printWidth = printPaper ? kPrintWidth : null;  // and prints them alike

  // ---- charts ----
  // def: { title, kind: 'time'|'profile'|'xy', x, series: [{label, y, show, marker, spanGaps, dash}],
  //        xLabel, yLabel, yLength (length values: m or mm), yDown (grows downward), xLength, shade, points,
  //        boldFirst, height, notes: [text] }
  let pending = [];
  function chart(parent, def) {
    const id = 'chart-' + (charts.length + 1);
    const box = el('div', { class: 'chart', id: id, 'data-series': String(def.series.length),
                            'data-kind': def.kind || 'xy' });
    const bar = el('div', { class: 'chart-bar' }, [el('span', { class: 'chart-title' }, def.title)]);
    const tools = el('span', { class: 'chart-tools no-print' });
    let log = false;
    if (def.kind === 'time') {
      const toggle = el('label', { class: 'log-toggle' }, [el('input', { type: 'checkbox' }), ' log time']);
      toggle.firstChild.addEventListener('change', e => { log = e.target.checked; entry.redraw(); });
      tools.append(toggle);
    }
    const save = el('button', { type: 'button' }, 'Save PNG');
    tools.append(save);
    bar.append(tools);
    const body = el('div', { class: 'chart-body', style: `min-height:${(def.height || 300) + 40}px` });
    box.append(bar, body);
    for (const t of def.notes || []) box.append(el('p', { class: 'note chart-note' }, t));
    parent.append(box);
    const entry = { id: id, title: def.title, series: def.series.length, plot: null, kind: def.kind || 'xy',
                    yDown: !!def.yDown, def: def };
    charts.push(entry);
    const yScale = def.yLength ? lengthScale(def.series) : { unit: null, factor: 1 };
    const xScale = def.xLength ? lengthScale(def.series) : { unit: null, factor: 1 };
    entry.unit = def.yLength ? yScale.unit : def.xLength ? xScale.unit : null;
    function width() {
      if (printPaper) return kPrintWidth;
      return Math.max(480, Math.min(1100, body.clientWidth || 900));
    }
    function build() {
      const profile = def.kind === 'profile';
      // A profile plots its values (series) horizontally against elevation (x data) drawn vertically.
      const valueScale = profile ? xScale : yScale;
      const valueLabel = (profile ? def.xLabel : def.yLabel).replace('{unit}', valueScale.unit || '');
      const argLabel = profile ? def.yLabel : def.xLabel + (def.kind === 'time' && log ? ', log scale' : '');
      let x = def.x, ys = def.series.map(s => s.y);
      if (log) {  // a log axis has no day 0: keep the days from 1 on
        const keep = x.map(v => v > 0);
        x = x.filter((_, i) => keep[i]);
        ys = ys.map(y => y.filter((_, i) => keep[i]));
      }
      const unitText = valueScale.unit ? ' m' : '';  // data stay in metres; the legend shows them in full
      // Values that are all 0 (a sand's sub-element) would get uPlot's 0 to 100 range: 0 to 1 mm instead.
      const valueRange = (u, min, max) => (min == null ? [null, null] : min === 0 && max === 0 ?
        [0, valueScale.unit ? 0.001 : 1] : uPlot.rangeNum(min, max, 0.1, true));
      const opts = {
        width: width(),
        height: def.height || 300,
        scales: {
          x: Object.assign({ time: false }, log ? { distr: 3, log: 10 } : {}, profile ? { ori: 1, dir: 1 } : {}),
          y: Object.assign({ range: valueRange }, profile ? { ori: 0, dir: def.yDown ? -1 : 1 } : { dir: def.yDown ? -1 : 1 }),
        },
        axes: [
          Object.assign({ label: argLabel, values: log ? logTickValues() : tickValues(1) },
                        profile ? { side: 3, size: 70 } : {}),
          Object.assign({ label: valueLabel, values: tickValues(valueScale.factor) },
                        profile ? { side: 2, space: 60 } : { size: 78 }),  // across: room for "72.5" and such
        ],
        series: [{ label: profile ? def.yLabel : def.xLabel, value: (u, v) => full(v) }].concat(
          def.series.map((s, k) => Object.assign({
            label: s.label, stroke: s.stroke || palette[k % palette.length],
            width: k === 0 && def.boldFirst ? 2.5 : 1.5, show: s.show !== false, dash: s.dash,
            value: (u, v) => v === null || v === undefined ? '–' : full(v) + (def.yUnit || unitText),
            points: { show: def.points || false }, spanGaps: s.spanGaps || false,
          }, s.marker ? { stroke: '#000', fill: '#f1c40f', width: 1, paths: () => null,
                          points: { show: true, size: 8, stroke: '#000', fill: '#f1c40f' } } : {}))),
        hooks: def.shade ? { drawClear: [shadeStages] } : {},
        cursor: { drag: { x: !profile, y: false } },
        legend: { live: !printPaper },
      };
      return new uPlot(opts, [x].concat(ys), body);
    }
    entry.render = function () {
      if (entry.plot) return;
      entry.plot = build();
      box.setAttribute('data-rendered', '1');
      // Time from the start of navigation to the first drawn chart, for the page benchmark.
      if (window.consol1dReport.firstChartMs === undefined) window.consol1dReport.firstChartMs = performance.now();
    };
    entry.redraw = function () {
      if (entry.plot) entry.plot.destroy();
      entry.plot = null;
      entry.render();
    };
    entry.setLog = function (on) { log = on; entry.redraw(); };
    save.addEventListener('click', () => {
      entry.render();
      const a = el('a', { download: id + '.png', href: entry.plot.ctx.canvas.toDataURL('image/png') });
      a.click();
    });
    pending.push(entry);
    return entry;
  }

  // Settlements below 1e-4 are written as 0 by the solver, so every curve leaves 0 with a step of at least
  // 0.1 mm. The note is shown where that step is visible: at least 1 % of the largest value on the chart.
  function noiseFloorNote(series) {
    let chartMax = 0;
    for (const s of series) for (const v of s.y) if (v !== null && v !== undefined) chartMax = Math.max(chartMax, Math.abs(v));
    for (const s of series) {
      let previous = null;
      for (const v of s.y) {
        if (v === null || v === undefined) continue;
        if (v !== 0) {
          if (previous === 0 && Math.abs(v) >= 0.01 * chartMax) {
            return 'The solver writes settlements below 0.1 mm as 0 (its noise floor): the step from 0 where a ' +
                   'small curve starts is that rounding, not a sudden movement.';
          }
          break;
        }
        previous = v;
      }
    }
    return null;
  }

  function timeChart(parent, title, chartData, opts) {
    const o = opts || {};
    let def = { title: title, kind: 'time', xLabel: `time (${timeUnit})`, yLabel: o.yLabel || 'settlement ({unit})',
                yLength: o.yLength !== false && !o.yUnit, yUnit: o.yUnit, yDown: o.yDown !== false,
                x: chartData.x, series: chartData.series.map((s, k) => Object.assign({}, s, o.show ? { show: o.show(k) } : {})),
                shade: true, boldFirst: o.boldFirst, notes: [] };
    if (o.measured) def = withMeasured(def, o.measured);
    if (def.yLength) { const n = noiseFloorNote(chartData.series); if (n) def.notes.push(n); }
    for (const n of o.notes || []) def.notes.push(n);
    return chart(parent, def);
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
    const series = def.series.map((s, n) => Object.assign({}, s, { y: ys[n], spanGaps: true }));
    series.push({ label: 'measured', y: readings, marker: true });
    return Object.assign({}, def, { x: x, series: series });
  }

  // The value of an embedded curve on a day (decimated curves: the nearest kept day).
  function valueOnDay(chartData, seriesIndex, day) {
    const x = chartData.x, y = chartData.series[seriesIndex].y;
    let lo = 0, hi = x.length - 1;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (x[mid] < day) lo = mid + 1; else hi = mid; }
    if (lo > 0 && Math.abs(x[lo - 1] - day) < Math.abs(x[lo] - day)) lo--;
    return y[lo];
  }

  const api = { data: data, model: model, chart: chart, timeChart: timeChart, table: table, note: note, sig: sig,
                pointLabel: pointLabel, stageLabel: stageLabel, el: el, section: section };

  // ---- header ----
  const title = model ? model.title : 'consol1d result';
  root.append(el('h1', {}, title));
  const head = el('section', { id: 'model', class: 'block' });
  root.append(head);
  const c = data.summary.counts;
  const methodText = model ? { 0: 'final settlements only (method 0)', 1: 'method 1 (equivalent time)',
                               2: 'method 2 (superposition)' }[model.method] || `method ${model.method}` : null;
  const facts = [
    ['result file', data.summary.file + (data.summary.modified ? ` (modified ${data.summary.modified})` : '')],
    model ? ['model file', model.file] : null,
    ['counts', [[c.calculation_points, 'calculation point'], [c.layers, 'layer', ' (soil elements)'],
                [c.materials, 'material'], [c.embankments, 'embankment'], [c.improvement_sets, 'improvement set'],
                [c.stages, 'stage']].map(([n, w, tail]) => `${n} ${w}${n === 1 ? '' : 's'}${tail || ''}`).join(', ')],
    ['analysis', (methodText ? methodText + ', ' : '') + `${c.time_points} time points (0 to ${lastDay} ${timeUnit})`],
    ['time unit', timeUnit],
  ].filter(Boolean);
  head.append(el('dl', { class: 'facts' }, facts.flatMap(([k, v]) => [el('dt', {}, k), el('dd', {}, v)])));
  if (!model) {
    note(head, 'Shown from the result file alone. With the model it came from (report R.GNP --model MODEL) the ' +
         'page also has the title, the cross-section drawing, the settlement across the section, the target ' +
         'degrees of the schedule, the drain-factor columns named by drain method and the names of points, ' +
         'layers, materials, stages and improvement sets.', 'needs-model');
  }
  if (data.decimated) {
    note(head, `This result has more than ${data.full_values_limit} curve values: every curve is shown as its ` +
               `lowest and highest value in each of ${data.columns} columns of days, so peaks are kept. ` +
               'The CSV export (consol1d-result csv) holds every value.', 'decimated');
  }
  const tocBox = el('nav', { id: 'toc', class: 'toc' });
  head.append(tocBox);

  // ---- overview ----
  const ov = section('Overview', 'overview');
  const pointsByX = model ? data.points.map((p, i) => ({ p: p, x: model.points[i].x })).sort((a, b) => a.x - b.x) : [];

  if (model && model.section && window.Consol1dSection) {
    const box = el('div', { class: 'section-drawing', id: 'section-drawing' });
    ov.append(el('h3', {}, 'Cross-section, points coloured by final settlement'));
    ov.append(box);
    const handle = window.Consol1dSection.draw(box, model.section, { width: printPaper ? kPrintWidth : 1000 });
    const finals = {};
    for (const p of data.points) if (p.final_total !== undefined) finals[p.id] = p.final_total;
    if (handle && handle.colourPoints) handle.colourPoints(finals, 'final settlement (m)');
  } else if (model) {
    note(ov, 'This build has no cross-section renderer: the drawing of the section is left out.');
  }

  // Settlement across the section: every point in x order at each stage end, the end, and a chosen day.
  if (model && pointsByX.length && pointsByX[0].p.stage_end) {
    const xs = pointsByX.map(q => q.x);
    const series = stages.map((s, k) => ({ label: `end of stage ${s.id} (${s.end} ${timeUnit})`,
                                           y: pointsByX.map(q => q.p.stage_end[k].settlement) }));
    series.push({ label: `end of analysis (${lastDay} ${timeUnit})`, y: pointsByX.map(q => q.p.stage_end[stages.length].settlement), stroke: '#000' });
    const hasCurves = pointsByX.every(q => q.p.settlement);
    let day = Math.min(lastDay, data.handover === null ? Math.round(lastDay / 2) : data.handover);
    const onDay = d => pointsByX.map(q => valueOnDay(q.p.settlement, 0, d));
    if (hasCurves) series.push({ label: 'chosen day', y: onDay(day), stroke: '#e84393', dash: [6, 4] });
    const across = chart(ov, { title: 'Settlement across the section', kind: 'xy', xLabel: 'x (m)',
                               yLabel: 'settlement ({unit})', yLength: true, yDown: true, x: xs, series: series,
                               points: true, height: 280 });
    document.getElementById(across.id).classList.add('across-section');
    if (hasCurves) {
      const slider = el('input', { type: 'range', min: '0', max: String(lastDay), value: String(day), step: '1',
                                   id: 'day-slider' });
      const label = el('span', { class: 'slider-day' }, `day ${day}`);
      slider.addEventListener('input', () => {
        day = Number(slider.value);
        label.textContent = `day ${day}`;
        across.def.series[series.length - 1].label = `day ${day}`;
        across.def.series[series.length - 1].y = onDay(day);
        if (across.plot) {
          across.plot.setData([xs].concat(across.def.series.map(s => s.y)));
          across.plot.setSeries(series.length, {});
          const lbl = document.querySelectorAll(`#${across.id} .u-legend .u-series`)[series.length];
          if (lbl) lbl.querySelector('.u-label').textContent = `day ${day}`;
        }
      });
      series[series.length - 1].label = `day ${day}`;
      const ctl = el('div', { class: 'slider no-print' }, ['chosen day: ', slider, ' ', label]);
      document.getElementById(across.id).append(ctl);
    }
  }

  // Stage schedule: input and re-timed periods as bars, the target degree and the degree reached.
  {
    const wrap = el('div', { class: 'schedule', id: 'schedule' });
    ov.append(el('h3', {}, 'Stage schedule'));
    ov.append(wrap);
    const rowH = 34, left = 190, right = 20, w = printPaper ? kPrintWidth : 1040;
    const h = 40 + rowH * stages.length;
    const span = Math.max(lastDay, ...stages.map(s => Math.max(s.input_end, s.end)), 1);
    const px = d => left + (w - left - right) * d / span;
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('width', w); svg.setAttribute('height', h); svg.setAttribute('viewBox', `0 0 ${w} ${h}`);
    const add = (tag, attrs, text) => {
      const e = document.createElementNS(ns, tag);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      if (text !== undefined) e.textContent = text;
      svg.append(e);
      return e;
    };
    // Day axis with round ticks.
    const step = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000].find(s => span / s <= 10) || 20000;
    for (let d = 0; d <= span; d += step) {
      add('line', { x1: px(d), x2: px(d), y1: 20, y2: h - 16, stroke: '#ddd' });
      add('text', { x: px(d), y: h - 3, 'text-anchor': 'middle', 'font-size': 11, fill: '#444' }, String(d));
    }
    add('text', { x: left, y: 12, 'font-size': 11, fill: '#444' }, `time (${timeUnit}); upper bar: input, lower bar: after re-timing`);
    stages.forEach((s, k) => {
      const y = 24 + k * rowH;
      add('text', { x: 4, y: y + 12, 'font-size': 12, fill: '#222' }, `stage ${s.id}${stageName(k)}`);
      const m = model && model.stages[k];
      const detail = m ? (m.target_degree > 0 ? `target U ${sig(m.target_degree, 3)} %` : 'no target') +
                         (m.degree_reached !== null && m.degree_reached !== undefined && k + 1 < stages.length
                           ? `, reached ${sig(100 * m.degree_reached, 3)} %` : '') : '';
      if (detail) add('text', { x: 4, y: y + 26, 'font-size': 10, fill: '#555' }, detail);
      add('rect', { x: px(s.input_start), y: y + 2, width: Math.max(2, px(s.input_end) - px(s.input_start)), height: 10,
                    fill: '#9fb3d9' }).append(Object.assign(document.createElementNS(ns, 'title'),
                                                            { textContent: `input ${s.input_start}–${s.input_end}` }));
      add('rect', { x: px(s.start), y: y + 15, width: Math.max(2, px(s.end) - px(s.start)), height: 10,
                    fill: s.start !== s.input_start ? '#d35400' : '#1f3b73' })
        .append(Object.assign(document.createElementNS(ns, 'title'), { textContent: `re-timed ${s.start}–${s.end}` }));
    });
    wrap.append(svg);
    wrap.append(table(['stage', 'code', `input start (${timeUnit})`, `input end (${timeUnit})`,
                       `start after re-timing (${timeUnit})`, `end after re-timing (${timeUnit})`]
                        .concat(model ? ['target U (%)', 'U reached at the next start (%)'] : []),
                      stages.map((s, k) => [stageLabel(k), s.code > 0 ? `load (${s.code})` : s.code < 0 ? `removal (${s.code})` : '0',
                                            String(s.input_start), String(s.input_end), String(s.start), String(s.end)]
                        .concat(model ? [model.stages[k].target_degree > 0 ? model.stages[k].target_degree : '–',
                                         model.stages[k].degree_reached === null ? '–' : 100 * model.stages[k].degree_reached]
                                        : [])),
                      'Stages'));
    note(wrap, 'The result file holds the re-timed start of each stage; its end is taken as min(start + input ' +
               'duration, last day of the curves).' + (model ? ` U reached: the control point's (position ${model.control_point}) ` +
               'settlement over final settlement of the stage\'s own curve on the day the next stage started.' : ''));
  }

  // Load history: the cumulative load increment at each point's top sublayer, linear over each stage period.
  if (data.points.some(p => p.sublayers.length && p.sublayers[0].stress_total)) {
    const xs = [0];
    stages.forEach(s => { xs.push(s.start, s.end); });
    xs.push(Math.max(lastDay, xs[xs.length - 1]));
    const series = data.points.filter(p => p.sublayers.length && p.sublayers[0].stress_total).map((p, i) => {
      const inc = p.sublayers[0].stress_total;
      const y = [0];
      stages.forEach((s, k) => { y.push(k ? inc[k - 1] : 0, inc[k]); });
      y.push(inc[inc.length - 1]);
      return { label: pointLabel(p), y: y, show: i < 10 };
    });
    const order = xs.map((x, i) => i).sort((a, b) => xs[a] - xs[b] || a - b);
    chart(ov, { title: 'Load history: cumulative load increment at the top sublayer', kind: 'time', xLabel: `time (${timeUnit})`,
                yLabel: 'cumulative load increment (kN/m²)', yUnit: ' kN/m²', x: order.map(i => xs[i]),
                series: series.map(s => Object.assign({}, s, { y: order.map(i => s.y[i]) })), shade: true,
                notes: ['Drawn linear over each stage period (after re-timing); the file holds the increment at the ' +
                        'end of each stage.' + (series.length > 10 ? ' Points after the tenth are hidden: click a legend entry to show one.' : '')] });
  }

  // Stage-end table: settlement and U of every point at the end of each stage and of the analysis.
  if (data.points.length && data.points[0].stage_end) {
    const headCols = ['point'].concat(model ? ['x (m)'] : []);
    stages.forEach((s, k) => headCols.push(`end of stage ${s.id} (${s.end}): settlement (m)`, 'U (%)'));
    headCols.push(`end (${lastDay}): settlement (m)`, 'U (%)', 'final settlement (m)');
    if (data.handover !== null) headCols.push(`residual after handover on day ${data.handover} (m)`);
    const rows = data.points.map((p, i) => {
      const r = [pointLabel(p)].concat(model ? [model.points[i].x] : []);
      for (const e of p.stage_end) r.push(e.settlement, e.U === null ? null : 100 * e.U);
      r.push(p.final_total);
      if (data.handover !== null) r.push(p.residual_after_handover);
      return r;
    });
    ov.append(el('div', { class: 'wide', id: 'stage-end' },
                 [table(headCols, rows, 'Settlement and degree of consolidation U at the end of each stage')]));
    note(ov, 'U(t) = the sum over a point\'s sublayers of the settlement curve of the last stage, divided by the ' +
             'sum of their final settlements after the last stage.');
  }
  for (const x of extensions) if (x.overview) x.overview(ov, api);

  // ---- the model's tables ----
  const mats = section('Materials and layers', 'materials');
  mats.append(table(['material', 'cu0 (kN/m²)', 'φ0 (°)'].concat(model ? ['soil'] : []),
                    data.summary.materials.map((m, i) => [named('material', model && model.materials, m.id, i + 1), m.cu0, m.phi0]
                      .concat(model ? [{ 1: 'clay', 2: 'sand' }[model.materials[i].soil_type] || String(model.materials[i].soil_type)] : [])),
                    'Materials'));
  mats.append(table(['layer (soil element)', 'improvement set'].concat(model ? ['material'] : []),
                    data.summary.layer_ids.map((id, i) => {
                      const imp = data.summary.layer_improvement_ids[i];
                      const impN = imp ? data.summary.improvement_ids.indexOf(imp) + 1 : 0;
                      return [layerLabel(i + 1), imp ? named('set', model && model.improvements, imp, impN) : 'none']
                        .concat(model ? [named('material', model.materials, model.materials[model.layers[i].material - 1] ?
                                               model.materials[model.layers[i].material - 1].id : '?', model.layers[i].material)] : []);
                    }), 'Layers'));

  // ---- drain factors ----
  // What each of the seven slots of a drain record holds, by drain method (docs/result-format.md).
  const kDrainSlots = {
    1: ['De (m)', 'dw (m)', 'n = De/dw', 'F(n)'],
    2: ['De (m)', 'dw (m)', 'n = De/dw', 'Fn', 'Fs (smear)', 'Fr (well resistance)', 'F total'],
    3: ['De (m)', 'dw (m)', 'n = De/dw', 'F(n)', null, 'L (well resistance)', 'F total = F(n) + 0.8 L'],
    4: ['De (m)', 'dw (m)', 'ne (n with smear)', 'F(n) (no smear, no well resistance)', 'F(ne) (smear)',
        'L (well resistance)', 'F total'],
  };
  const kSlotNames = ['De (m)', 'dw (m)', 'n or ne', 'F(n) or Fn', 'Fs or F(ne)', 'Fr or L', 'F total'];
  function drainMethodOfLayer(layerN) {
    if (!model || !layerN) return null;
    const imp = model.layers[layerN - 1].improvement;
    return imp ? model.improvements[imp - 1].drain_method : null;
  }
  // One table per drain method in use; sublayers without drains (every slot 0) are named in a note.
  function drainTables(parent, subs, label, what) {
    const withDrains = subs.filter(b => !allZero(b.drain));
    if (!withDrains.length) {
      note(parent, `No drain factors: no ${what} has vertical drains (every slot is 0).`, 'left-out');
      return;
    }
    const groups = new Map();
    for (const b of withDrains) {
      const m = drainMethodOfLayer(b.layer);
      if (!groups.has(m)) groups.set(m, []);
      groups.get(m).push(b);
    }
    for (const [m, rows] of groups) {
      const names = (m && kDrainSlots[m]) || kSlotNames;
      const used = names.map((n, k) => n !== null && (m ? true : rows.some(b => b.drain[k] !== 0)));
      parent.append(table(['sublayer', 'layer'].concat(names.filter((n, k) => used[k])),
                          rows.map(b => [label(b), layerLabel(b.layer)].concat(b.drain.filter((v, k) => used[k]))),
                          m ? `Drain factors, drain method ${m}` : 'Drain factors (slots of the drain record; the model names the drain method)'));
    }
    const without = subs.filter(b => allZero(b.drain)).map(label);
    if (without.length) note(parent, `Sublayers without drains (every slot 0): ${without.join(', ')}.`);
  }

  // ---- calculation points ----
  for (const p of data.points) {
    const s = section(`Calculation point ${p.id}` + (model && model.points[p.n - 1].name ? ` “${model.points[p.n - 1].name}”` : '') +
                      (model ? ` at x = ${sig(model.points[p.n - 1].x)} m` : ''), 'point-' + p.id);
    s.classList.add('point');
    const subs = p.sublayers;
    const subLabel = b => `${b.j} (${sig(b.top)} to ${sig(b.bottom)} m)`;
    if (p.settlement) {
      timeChart(s, `${pointLabel(p)}: settlement` + (p.measured ? ' and plate readings' : ''), p.settlement,
                { boldFirst: true, measured: p.measured });
    }
    if (window.consol1dRigorous) window.consol1dRigorous.point(s, p, data);  // rigorous.js
    if (p.measured) {
      const m = p.measured;
      // A long list of readings stays folded under its summary line.
      const readings = el('details', { class: 'readings' }, [el('summary', {},
        `Plate readings: ${m.day.length} readings, RMSE ${sig(m.rmse)} m, bias ${sig(m.bias)} m (measured − predicted)`)]);
      readings.append(table([`day (${timeUnit})`, 'measured (m)', 'predicted (m)', 'residual (m)'],
                            m.day.map((d, i) => [String(d), m.measured[i], m.predicted[i], m.residual[i]])));
      s.append(readings);
      if (window.consol1dPlates) window.consol1dPlates.draw(s, p, data);  // Asaoka and hyperbolic plots (plates.js)
    }
    if (p.degree) {
      timeChart(s, `${pointLabel(p)}: average degree of consolidation U`,
                { x: p.degree.x, series: p.degree.series.map(q => ({ label: 'U', y: q.y })) },
                { yLabel: 'U (0–1)', yUnit: ' ', yLength: false });
    }
    if (subs.length && subs[0].final) {
      const order = subs.slice().sort((a, b) => (a.top + a.bottom) - (b.top + b.bottom));
      const mids = order.map(b => (b.top + b.bottom) / 2);
      // Each sublayer's value drawn over its whole thickness: a step at every sublayer boundary.
      const steps = [], stepOf = [];
      order.forEach(b => { steps.push(Math.min(b.top, b.bottom), Math.max(b.top, b.bottom)); stepOf.push(b, b); });
      chart(s, { title: `${pointLabel(p)}: final settlement of each sublayer by stage`, kind: 'profile',
                 xLabel: 'final settlement ({unit})', xLength: true, yLabel: 'elevation (m)', x: steps,
                 series: stages.map((t, k) => ({ label: `after stage ${t.id}`, y: stepOf.map(b => b.final[k]) })), height: 320 });
      const rows = subs.map(b => [String(b.j), b.top, b.bottom, layerLabel(b.layer)].concat(b.final));
      rows.push(['all', '', '', ''].concat(stages.map((_, k) => subs.reduce((a, b) => a + b.final[k], 0))));
      s.append(table(['sublayer', 'top (m)', 'bottom (m)', 'layer'].concat(stages.map(t => `after stage ${t.id} (m)`)),
                     rows, 'Final settlement by stage (m)'));
      const profile = [{ label: 'initial effective stress', y: order.map(b => b.initial_stress) }].concat(
        stages.map((t, k) => ({ label: `initial + load increment after stage ${t.id}`,
                                y: order.map(b => b.initial_stress + b.stress_total[k]) })));
      chart(s, { title: `${pointLabel(p)}: stress profile (sublayer middles)`, kind: 'profile', xLabel: 'stress (kN/m²)',
                 yLabel: 'elevation (m)', yUnit: ' kN/m²', x: mids, series: profile, points: true, height: 320 });
      const reduced = subs.some(b => b.cum_stress.some((v, k) => v !== b.stress_total[k]));
      s.append(table(['sublayer', 'initial effective stress (kN/m²)']
                       .concat(stages.map(t => `load increment to stage ${t.id} (kN/m²)`))
                       .concat(reduced ? stages.map(t => `after pile reduction, stage ${t.id} (kN/m²)`) : []),
                     subs.map(b => [String(b.j), b.initial_stress].concat(b.stress_total).concat(reduced ? b.cum_stress : [])),
                     'Stresses (cumulative increments)'));
      if (!reduced) note(s, 'The increments after the compaction-pile reduction equal the load increments here (no reduction): that column is left out.', 'left-out');
    }
    drainTables(s, subs, b => subLabel(b), 'sublayer of this point');
    if (allZero(subs.map(b => b.secondary))) {
      note(s, 'No secondary compression: every sublayer\'s secondary settlement is 0 (table left out).', 'left-out');
    } else {
      s.append(table(['sublayer', 'layer', 'secondary settlement (m)'],
                     subs.map(b => [subLabel(b), layerLabel(b.layer), b.secondary]), 'Secondary compression'));
    }
    for (const x of extensions) if (x.point) x.point(s, p, api);
  }

  // ---- soil elements ----
  for (const e of data.elements) {
    const s = section(`Soil element ${e.id}` + (model && model.layers[e.n - 1].name ? ` “${model.layers[e.n - 1].name}”` : ''),
                      'element-' + e.id);
    s.classList.add('element');
    // The element's column runs through the whole section at its x; its own sub-elements lie in its layer,
    // the others (above and below it) are collapsed.
    const own = b => b.layer === e.n;
    const firstOwn = e.sublayers.findIndex(own);
    const place = i => (own(e.sublayers[i]) ? 'own ' : i < firstOwn ? 'above: ' : 'below: ');
    if (e.settlement) {
      timeChart(s, `Element ${e.id}: settlement of its sub-elements`,
                { x: e.settlement.x, series: e.settlement.series.map((q, i) => ({ label: place(i) + q.label, y: q.y })) },
                { show: i => own(e.sublayers[i]), yDown: true,
                  notes: e.settlement.series.every((q, i) => !own(e.sublayers[i]) || q.y.every(v => !v)) ?
                    ['The element\'s own sub-elements do not settle (every value 0); a legend click shows the rest of ' +
                     'its column.'] : [] });
    }
    if (e.stages) {
      const days = stages.map(t => t.end);
      chart(s, { title: `Element ${e.id}: strength gain by stage`, kind: 'xy', xLabel: `end of stage (${timeUnit})`,
                 yLabel: 'cu (kN/m²) and φ (°)', yUnit: '', x: days, points: true,
                 series: [{ label: 'cu (kN/m²)', y: e.stages.map(r => r.cu) }, { label: 'φ (°)', y: e.stages.map(r => r.phi) }],
                 height: 240 });
      s.append(table(['stage', 'end (' + timeUnit + ')', 'degree at stage end (0–1)', 'cu (kN/m²)', 'φ (°)'],
                     e.stages.map((r, k) => [stageLabel(k), String(stages[k].end), r.degree, r.cu, r.phi]),
                     `Strength by stage (cu base ${sig(e.cu_base)} kN/m², φ after stage 1 ${sig(e.phi_first)}°)`));
    }
    if (e.sublayers.length && e.sublayers[0].final) {
      const rows = e.sublayers.map(b => ({ cls: own(b) ? 'own' : 'other',
        cells: [(own(b) ? '● ' : '') + String(b.i), layerLabel(b.layer), b.top, b.bottom, b.initial_stress].concat(b.final) }));
      const t = table(['sub-element', 'layer', 'top (m)', 'bottom (m)', 'initial effective stress (kN/m²)']
                        .concat(stages.map(x => `final settlement after stage ${x.id} (m)`)), rows,
                      'Sub-elements (● the element\'s own; the rest of its column is collapsed)', 'sub-elements collapsed');
      const others = rows.filter(r => r.cls === 'other').length;
      if (others) {
        const show = `show the column's ${others} other sub-element${others === 1 ? '' : 's'}`;
        const btn = el('button', { type: 'button', class: 'no-print expand' }, show);
        btn.addEventListener('click', () => {
          t.classList.toggle('collapsed');
          btn.textContent = t.classList.contains('collapsed') ? show : 'hide the column\'s other sub-elements';
        });
        s.append(btn);
      }
      s.append(t);
    }
    drainTables(s, e.sublayers, b => (own(b) ? '● ' : '') + String(b.i), 'sub-element of this element');
    for (const x of extensions) if (x.element) x.element(s, e, api);
  }

  // ---- compaction piles ----
  if (data.piles.length) {
    const piles = data.piles.filter(q => !(q.area_ratio === 0 && q.clay === 0 && q.sand === 0));
    const s = section('Compaction piles', 'piles');
    if (!piles.length) {
      note(s, 'No compaction piles: every improvement set\'s pile summary is 0 (table left out).', 'left-out');
    } else {
      s.append(table(['improvement set', 'area ratio', 'stress reduction factor clay', 'stress reduction factor sand'],
                     piles.map(q => [named('set', model && model.improvements, q.id, q.n), q.area_ratio, q.clay, q.sand])));
    }
  }
  note(root, 'Charts: drag across to zoom, double-click to reset, click a legend entry to hide or show its curve; ' +
             'the legend shows the full value under the cursor, tables 4 significant digits (hover a cell for its ' +
             'full value). CSV tables (consol1d-result csv) hold every value.', 'no-print');

  // ---- table of contents ----
  // The calculation points and soil elements as one line of links each, so that a large model's contents stay
  // short and the overview follows at once.
  const list = el('ul', {});
  const groups = [['point-', 'Calculation points'], ['element-', 'Soil elements']];
  for (const t of toc) {
    if (groups.some(([prefix]) => t.id.startsWith(prefix))) continue;
    list.append(el('li', {}, [el('a', { href: '#' + t.id }, t.title)]));
  }
  for (const [prefix, heading] of groups) {
    const links = toc.filter(t => t.id.startsWith(prefix));
    if (!links.length) continue;
    const li = el('li', { class: 'toc-group' }, heading + ': ');
    links.forEach((t, i) => li.append(i ? ' · ' : '', el('a', { href: '#' + t.id, title: t.title }, t.id.slice(prefix.length))));
    list.append(li);
  }
  tocBox.append(el('strong', {}, 'Contents'), list);

  // ---- drawing ----
  function renderAll() { pending.forEach(c => c.render()); }
  if (printPaper) {
    // The page's own header and footer (the PDF is printed without the browser's, which name a temporary
    // file): the title at the top, the result file and the page number at the bottom.
    const cssString = t => '"' + String(t).replace(/[\\"]/g, '\\$&').replace(/[\r\n]+/g, ' ') + '"';
    const margin = 'font: 8pt sans-serif; color: #555;';
    const style = el('style', {}, `@page { size: ${printPaper === 'a4' ? 'A4' : 'letter'} portrait; margin: 14mm 12mm;\n` +
                                  `  @top-left { content: ${cssString(document.title)}; ${margin} }\n` +
                                  `  @bottom-left { content: ${cssString(data.summary.file)}; ${margin} }\n` +
                                  `  @bottom-right { content: "page " counter(page) " of " counter(pages); ${margin} } }`);
    document.head.append(style);
    document.documentElement.classList.add('print');
    renderAll();
  } else if (pending.length <= 24 || !('IntersectionObserver' in window)) {
    renderAll();
  } else {
    // Many charts are drawn as they scroll into view, so a large report shows its first chart at once; the
    // overview's charts are drawn straight away.
    pending.filter(c => document.getElementById(c.id).closest('#overview')).forEach(c => c.render());
    const byId = new Map(pending.map(c => [c.id, c]));
    const seen = new IntersectionObserver(entries => {
      for (const en of entries) {
        if (en.isIntersecting) { byId.get(en.target.id).render(); seen.unobserve(en.target); }
      }
    }, { rootMargin: '400px' });
    pending.forEach(c => seen.observe(document.getElementById(c.id)));
  }
  // Printing from the browser: every chart drawn, at the width of the printed page.
  const sizes = new Map();
  window.addEventListener('beforeprint', () => {
    renderAll();
    for (const c of charts) {
      if (!c.plot) continue;
      sizes.set(c, { width: c.plot.width, height: c.plot.height });
      c.plot.setSize({ width: kPrintWidth, height: c.plot.height });
    }
  });
  window.addEventListener('afterprint', () => {
    for (const [c, size] of sizes) if (c.plot) c.plot.setSize(size);
    sizes.clear();
  });
})();
