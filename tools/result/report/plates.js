// The report's plate block: for each plate at a calculation point the Asaoka plot (s_i against s_(i-1) with the
// fitted line and the 45° line) and the hyperbolic plot ((t - t0)/(s - s0) against t - t0 with the fitted line),
// readings flagged by the plausibility rules drawn hollow, and the list of flagged readings. The numbers come
// from the page's "plates" data; the page computes only the two end points of each line.
(function () {
  'use strict';
  const charts = [];  // {id, title, plot}: read by the browser check
  const fmt = v => (v === null || v === undefined ? '–' : String(+Number(v).toPrecision(6)));

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    for (const c of [].concat(children || [])) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    return e;
  }

  // Several (x, y) sets on one x axis, as uPlot wants it: the sorted union of the x values, each set's y where
  // it has a value and null elsewhere.
  function aligned(sets) {
    const xs = [...new Set(sets.flatMap(s => s.x))].sort((a, b) => a - b);
    const at = new Map(xs.map((x, i) => [x, i]));
    const ys = sets.map(s => {
      const y = new Array(xs.length).fill(null);
      s.x.forEach((x, i) => { y[at.get(x)] = s.y[i]; });
      return y;
    });
    return [xs].concat(ys);
  }

  const filled = { show: true, size: 7, stroke: '#1f3b73', fill: '#1f3b73' };
  const hollow = { show: true, size: 9, width: 2, stroke: '#c0392b', fill: '#fff' };
  const marks = (label, points) => ({ label, stroke: points.stroke, width: 0, paths: () => null, points,
                                      value: (u, v) => fmt(v) });
  const line = (label, stroke, dash) => ({ label, stroke, width: 1.5, dash, spanGaps: true, points: { show: false },
                                           value: (u, v) => fmt(v) });

  // Settlements in the report's convention: metres, or millimetres where every value is below 0.1 m (as the
  // report's settlement charts choose), the settlement axes growing downward.
  const lengthUnit = values => (Math.max(...values.map(Math.abs)) < 0.1 ? { unit: 'mm', factor: 1000 }
                                                                       : { unit: 'm', factor: 1 });
  const ticks = factor => (u, vals) => vals.map(v => String(+(v * factor).toPrecision(6)));

  // opts.square: the plot area is made square, so that equal ranges on both axes draw the 45° line at 45°.
  function plot(parent, title, opts, data, notes) {
    const id = 'plate-chart-' + (charts.length + 1);
    const box = el('div', { class: 'chart plate-chart', id }, [
      el('div', { class: 'chart-bar' }, [el('span', { class: 'chart-title' }, title)])]);
    const body = el('div', { class: 'chart-body' });
    box.append(body);
    for (const t of notes || []) box.append(el('p', { class: 'note chart-note' }, t));
    parent.append(box);
    const square = opts.square;
    delete opts.square;
    opts.width = Math.max(420, Math.min(540, (parent.clientWidth || 1100) / 2 - 30));
    opts.height = square ? 420 : 340;
    opts.legend = { live: false };
    opts.cursor = { drag: { x: false, y: false } };
    if (square) {
      // Once the axes have their room (known after the first layout), only the longer side of the plot area
      // shrinks, or the shorter grows.
      opts.hooks = { ready: [u => {
        const excess = (u.bbox.width - u.bbox.height) / devicePixelRatio;
        if (Math.abs(excess) >= 0.5) {
          u.setSize(excess > 0 ? { width: u.width - excess, height: u.height }
                               : { width: u.width, height: u.height - excess });
        }
      }] };
    }
    const u = new uPlot(opts, data, body);
    const entry = { id, title, plot: u };
    charts.push(entry);
    return entry;
  }

  // Flagged readings of the window that a plot cannot show, as a note under it.
  function offPlotNote(q, shown) {
    const r = q.readings, w = q.window;
    const missing = r.day.map((d, i) => i).filter(i => r.flag[i] && r.day[i] >= w.from && r.day[i] <= w.to &&
                                                     !shown.has(r.day[i]));
    if (!missing.length) return [];
    const list = missing.map(i => `line ${r.line[i]} (day ${fmt(r.day[i])}, ${fmt(r.s[i])} m)`).join(', ');
    return [`Flagged reading${missing.length > 1 ? 's' : ''} of the window not drawn (off the axes or before ` +
            `the first pair): ${list}; see the list below.`];
  }

  function asaokaPlot(parent, q) {
    const a = q.asaoka;
    // The axes cover the resampled pairs and, when it lies near them, the crossing with the 45° line. A flagged
    // reading far outside (one typed in the wrong unit) would squash the fit into a corner: it is left off the
    // axes and named in a note.
    const data = a.prev.concat(a.next);
    let lo = Math.min(...data), hi = Math.max(...data);
    const span = hi - lo || Math.abs(hi) || 1;
    if (a.final !== null && a.final >= lo - span && a.final <= hi + span) {
      lo = Math.min(lo, a.final);
      hi = Math.max(hi, a.final);
    }
    const near = v => v >= lo - span && v <= hi + span;
    const fx = [], fy = [], shown = new Set();
    a.flagged_prev.forEach((x, i) => {
      const y = a.flagged_next[i];
      if (!near(x) || !near(y)) return;
      fx.push(x);
      fy.push(y);
      shown.add(a.flagged_day[i]);
      lo = Math.min(lo, x, y);
      hi = Math.max(hi, x, y);
    });
    const ends = [lo, hi];
    const { unit, factor } = lengthUnit(data);
    // One range on both axes and a square plot area, so the 45° line runs at 45°.
    const pad = 0.04 * (hi - lo || Math.abs(hi) || 1), range = () => [lo - pad, hi + pad];
    const sets = [{ x: a.prev, y: a.next }];
    const series = [{ label: `s(i−1) (${unit})`, value: (u, v) => fmt(v * factor) },
                    marks('resampled pairs', filled)];
    if (fx.length) {
      sets.push({ x: fx, y: fy });
      series.push(marks('flagged readings', hollow));
    }
    sets.push({ x: ends, y: ends.map(v => a.beta0 + a.beta1 * v) }, { x: ends, y: ends });
    series.push(line(`fit s(i) = ${fmt(a.beta0)} m + ${fmt(a.beta1)}·s(i−1)`, '#c0392b'),
                line('45° line s(i) = s(i−1)', '#777', [6, 4]));
    const title = `Plate ${q.plate}: Asaoka plot, Δt ${fmt(q.window.dt)} days` +
                  (a.final !== null ? `, final settlement ${fmt(a.final)} m` : ', no final settlement');
    return plot(parent, title, {
      square: true,
      scales: { x: { time: false, range }, y: { dir: -1, range } },  // settlement grows downward
      axes: [{ label: `settlement s(i−1) (${unit})`, values: ticks(factor) },
             { label: `settlement s(i) (${unit}), downward`, size: 70, values: ticks(factor) }],
      series,
    }, aligned(sets), offPlotNote(q, shown));
  }

  function hyperbolicPlot(parent, q) {
    const h = q.hyperbolic;
    const used = { x: [], y: [] }, flagged = { x: [], y: [] }, shown = new Set();
    h.t.forEach((t, i) => {
      const s = h.flagged[i] ? flagged : used;
      s.x.push(t);
      s.y.push(h.ratio[i]);
      if (h.flagged[i]) shown.add(h.day[i]);
    });
    // The ratio in day/m, or day/mm where the settlements are in millimetres.
    const { unit, factor } = lengthUnit(q.readings.s);
    const per = 1 / factor;
    const ends = [0, Math.max(...h.t)];
    const sets = [used];
    const series = [{ label: 't − t0 (days)', value: (u, v) => fmt(v) }, marks('readings', filled)];
    if (flagged.x.length) {
      sets.push(flagged);
      series.push(marks('flagged readings', hollow));
    }
    sets.push({ x: ends, y: ends.map(t => h.a + h.b * t) });
    // The fit's coefficients in the axis's unit, so they read off the chart.
    series.push(line(`fit ${fmt(h.a * per)} day/${unit} + ${fmt(h.b * per)} 1/${unit}·(t − t0)`, '#c0392b'));
    const title = `Plate ${q.plate}: hyperbolic plot, t0 day ${fmt(h.t0)}` + (h.ramp ? ' (mid-construction)' : '') +
                  (h.final !== null ? `, final settlement ${fmt(h.final)} m (λ ${h.lambda}, ${h.drainage})` : '');
    return plot(parent, title, {
      scales: { x: { time: false } },
      axes: [{ label: 'time since the load t − t0 (days)', values: ticks(1) },
             { label: `(t − t0)/(s − s0) (day/${unit})`, size: 70, values: ticks(per) }],
      series,
    }, aligned(sets), offPlotNote(q, shown));
  }

  function addStyle() {
    if (document.getElementById('plates-style')) return;
    document.head.append(el('style', { id: 'plates-style' }, [[
      '.plate-charts { display: flex; flex-wrap: wrap; gap: 12px; }',
      '.plate-chart { flex: 1 1 460px; margin: 8px 0; }',
      '.plate-block h3 { margin: 20px 0 4px; font-size: 15px; }',
      '.plate-block td.why, .plate-block th:last-child { text-align: left; }',
      '.plate-block td.why { white-space: normal; min-width: 24em; }',
      '.plate-block .warning { color: #a04000; font-weight: 600; }'].join('\n')]));
  }

  function draw(section, point, data) {
    addStyle();
    for (const q of (data.plates || []).filter(q => q.point === point.n)) {
      const block = el('div', { class: 'plate-block' });
      const head = `Plate ${q.plate} (point id ${q.point_id})` +
                   (q.window ? `: forecast window days ${fmt(q.window.from)} to ${fmt(q.window.to)}, after the ` +
                               'last construction period the readings cover' : '');
      block.append(el('h3', {}, head));
      if (q.note) block.append(el('p', { class: 'note' }, q.note));
      if (q.asaoka && q.asaoka.regimes_differ) {
        block.append(el('p', { class: 'note warning' }, 'The halves of this window disagree (more than one ' +
                        'consolidation regime): consol1d-result forecast refuses it; read these fits with care.'));
      }
      const row = el('div', { class: 'plate-charts' });
      block.append(row);
      section.append(block);
      if (q.asaoka) asaokaPlot(row, q);
      if (q.hyperbolic) hyperbolicPlot(row, q);
      const r = q.readings;
      const flagged = r.day.map((d, i) => i).filter(i => r.flag[i]);
      if (flagged.length) {
        const caption = el('caption', {}, `Flagged readings of plate ${q.plate} (hollow markers)`);
        const t = el('table', { class: 'plate-flags' }, [caption]);
        t.append(el('thead', {}, [el('tr', {}, ['line', 'day', 'settlement (m)', 'in the fits', 'why'].map(
            h => el('th', {}, h)))]));
        t.append(el('tbody', {}, flagged.map(i => el('tr', {}, [String(r.line[i]), fmt(r.day[i]), fmt(r.s[i]),
                                                              r.used[i] ? 'yes' : 'no', r.flag[i]].map(
            (c, k) => el('td', k === 4 ? { class: 'why' } : {}, c))))));
        block.append(t);
      }
    }
  }

  window.consol1dPlates = { draw, charts };
})();
