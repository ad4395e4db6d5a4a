// The cross-section renderer (global Consol1dSection; needs Consol1dPage from page.js). It draws the JSON of
// section_view_data (tools/model/section_view.hpp) as one SVG to scale: x horizontal, elevation vertical with an
// exaggeration, layers filled by material, improved layers hatched, embankments by stage, the water table, the
// calculation points with their sublayer boundaries, the soil elements and the loads; a stage selector shows the
// section at the end of each stage, a legend names every fill and hover shows each entity's numbers.
//
//   const h = Consol1dSection.draw(container, data, {exaggeration, stage, width});
//   h.setStage(index)   index into data.stages (from 0); -1 = the ground before the first stage
//   h.colourPoints({id: value, ...}, 'final settlement (m)')   colours the point lines by value
//   Consol1dSection.tables(container, data)   tables of the calculation points and stages
//
// Every entity has exactly one shape in the SVG (class c1s-layer, c1s-embankment, c1s-point, c1s-element,
// c1s-load with data-n); shapes absent at the chosen stage get the class c1s-absent (not shown).
(function () {
  'use strict';
  const P = window.Consol1dPage;
  const { el, svg, num, fmt, range } = P;

  const CLAY = ['#a9bfae', '#8fa9b8', '#b9b48f', '#9b9cbc', '#7f9f8c', '#b5a3a0', '#c3cfb6', '#8b8f9e'];
  const SAND = ['#eedc8f', '#f4ebc4', '#d8cf84', '#e9e2ad', '#f0d9a0'];
  const OTHER = ['#c9c9c9', '#b0b0b0', '#dcdcdc'];
  const FILL_STAGES = ['#c08552', '#d9a877', '#a86d40', '#e2bf93', '#945c33', '#cf9a66'];
  const POINT = '#a31f1f', ELEMENT = '#1d1d1d', WATER = '#1565c0', LOAD = '#6a1b9a', DRAIN = '#1c4f9c';
  const PILE_SAND = '#7a4b1e', PILE_GRAVEL = '#333333';
  let uid = 0;

  function label(e, what) { return e.name ? e.name : what + ' ' + e.id; }
  function title(e, what) { return what + ' ' + e.id + (e.name ? ' · ' + e.name : ''); }
  function days(s) { return 'days ' + range(s.start, s.end); }

  // Material colours: clays in cool greys and greens, sands in yellows, in order of their numbers.
  function materialColours(materials) {
    const out = {};
    let c = 0, s = 0, o = 0;
    for (const m of materials) {
      if (m.soil_type === 1) out[m.n] = CLAY[c++ % CLAY.length];
      else if (m.soil_type === 2) out[m.n] = SAND[s++ % SAND.length];
      else out[m.n] = OTHER[o++ % OTHER.length];
    }
    return out;
  }

  function ringsPath(rings, X, Y) {
    return rings.map(r => r.map((p, i) => (i ? 'L' : 'M') + X(p[0]).toFixed(2) + ',' + Y(p[1]).toFixed(2)).join('') +
                          'Z').join('');
  }
  // Elevations where a vertical line x meets the rings (for the top of a point's line).
  function crossings(rings, x) {
    const ys = [];
    for (const r of rings) {
      for (let i = 0; i < r.length; ++i) {
        const a = r[i], b = r[(i + 1) % r.length];
        const lo = Math.min(a[0], b[0]), hi = Math.max(a[0], b[0]);
        if (x < lo || x > hi) continue;
        ys.push(a[0] === b[0] ? Math.max(a[1], b[1]) : a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]));
      }
    }
    return ys;
  }
  function centroid(rings) {
    let sx = 0, sy = 0, n = 0;
    for (const r of rings) for (const p of r) { sx += p[0]; sy += p[1]; ++n; }
    return n ? [sx / n, sy / n] : [0, 0];
  }
  // The largest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten not above v.
  function niceBelow(v) {
    if (!(v > 0)) return 1;
    const p = Math.pow(10, Math.floor(Math.log10(v)));
    const f = [8, 6, 5, 4, 3, 2.5, 2, 1.5, 1].find(m => m * p <= v * (1 + 1e-9)) || 1;
    return f * p;
  }

  // Hatch patterns of the improvement sets: drains are thin vertical lines (zoned drains dashed), sand
  // compaction piles brown columns, gravel compaction piles columns of dots; the gap follows the spacing
  // (to scale where that is at least 5 px).
  function improvementPattern(defs, imp, sx, id) {
    const gap = Math.max(5, Math.min(40, (imp.spacing || 1) * sx));
    const pat = svg('pattern', { id: id, patternUnits: 'userSpaceOnUse', width: gap.toFixed(2), height: 12 });
    // Piles to scale across (their diameter), within limits that keep the soil between them visible.
    const across = Math.max(1.5, Math.min(gap * 0.5, (imp.diameter || 0) * sx));
    if (imp.kind === 3) {
      pat.append(svg('rect', { x: 0, y: 0, width: across.toFixed(2), height: 12, fill: PILE_SAND, 'fill-opacity': 0.7 }));
    } else if (imp.kind === 6) {
      const r = Math.max(1.2, Math.min(3.5, across / 2));
      pat.setAttribute('height', (4 * r).toFixed(2));
      pat.append(svg('circle', { cx: r + 0.5, cy: r, r: r, fill: PILE_GRAVEL }));
    } else {
      pat.append(svg('line', { x1: 0.75, y1: 0, x2: 0.75, y2: 12, stroke: DRAIN, 'stroke-width': 1.2,
                               'stroke-dasharray': imp.kind === 4 ? '6 3' : null }));
    }
    defs.append(pat);
  }

  function pointText(p) { return 'P' + p.id + (p.name ? ' · ' + p.name : ''); }
  // Row (from 0) for a label centred at x: the first row whose labels end left of it; rows[k] is the right
  // end of the last label in row k. At most three rows.
  function placeLabel(rows, x, text) {
    const w = 6.8 * text.length + 10;
    let row = 0;
    while (row < 2 && rows[row] !== undefined && rows[row] > x - w / 2) ++row;
    rows[row] = Math.max(rows[row] || -Infinity, x + w / 2);
    return row;
  }
  // Rows the point labels need at sx pixels per metre.
  function labelRowsNeeded(data, sx) {
    const rows = [];
    let most = 0;
    [...data.calc_points].sort((a, b) => a.x - b.x).forEach(p => { most = Math.max(most, placeLabel(rows, p.x * sx, pointText(p))); });
    return most + 1;
  }

  function draw(container, data, options) {
    options = options || {};
    const tip = P.tooltip();
    const colours = materialColours(data.materials);
    const mat = n => data.materials[n - 1];
    const imp = n => data.improvements[n - 1];
    const ext = data.extent;
    const box = el('div', { class: 'c1s' });
    container.append(box);

    // Stage selector (the ground before the first stage, then every stage).
    const bar = el('div', { class: 'c1s-stages', role: 'group', 'aria-label': 'stage' });
    const caption = el('div', { class: 'c1s-caption' });
    const buttons = [];
    const addButton = (index, text, sub) => {
      const b = el('button', { type: 'button', class: 'c1s-stage', 'data-stage': String(index) },
                   [el('span', { class: 'c1s-stage-name' }, text), el('span', { class: 'c1s-stage-days' }, sub)]);
      b.addEventListener('click', () => handle.setStage(index));
      buttons.push(b);
      bar.append(b);
    };
    addButton(-1, 'Initial ground', 'before stage 1');
    data.stages.forEach((s, i) => addButton(i, 'Stage ' + s.id + (s.name ? ' · ' + s.name : ''), days(s)));
    box.append(bar, caption);

    // Scales: x fills the width; the vertical exaggeration makes the section about 55 % of the window's height
    // unless the caller sets it.
    const width = Math.max(640, options.width || container.clientWidth || 1100);
    // Room above the section (inside the frame) for load arrows and their magnitudes; the point labels sit
    // above the frame.
    const margin = { left: 70, right: 24, top: 0, bottom: 52 };
    const headroom = data.loads.length ? 58 : 12;
    const spanX = Math.max(ext.x_max - ext.x_min, 1e-6), spanY = Math.max(ext.y_max - ext.y_min, 1e-6);
    const x0 = ext.x_min - spanX * 0.02, x1 = ext.x_max + spanX * 0.02;
    const plotW = width - margin.left - margin.right;
    const sx = plotW / (x1 - x0);
    margin.top = 16 + 14 * labelRowsNeeded(data, sx);
    const target = Math.max(300, Math.min(640, (window.innerHeight || 900) * 0.55));
    const exaggeration = options.exaggeration > 0 ? options.exaggeration : niceBelow(target / (spanY * 1.04 * sx));
    const sy = sx * exaggeration;
    const y0 = ext.y_min - spanY * 0.02, y1 = ext.y_max + spanY * 0.02;
    const plotH = (y1 - y0) * sy + headroom;
    const height = plotH + margin.top + margin.bottom;
    const X = x => margin.left + (x - x0) * sx;
    const Y = y => margin.top + headroom + (y1 - y) * sy;

    const root = svg('svg', { class: 'c1s-svg', width: width, height: height.toFixed(0),
                              viewBox: '0 0 ' + width + ' ' + height.toFixed(0), role: 'img',
                              'aria-label': 'cross-section of ' + data.title });
    const defs = svg('defs');
    root.append(defs);
    const prefix = 'c1s' + (++uid) + '-';
    data.improvements.forEach(i => improvementPattern(defs, i, sx, prefix + 'imp-' + i.n));
    // The legend's swatches show a few piles or drains whatever the drawing's scale.
    data.improvements.forEach(i => improvementPattern(defs, i, 7 / Math.max(1e-9, i.spacing || 1), prefix + 'imp-legend-' + i.n));
    const removedPattern = svg('pattern', { id: prefix + 'removed', patternUnits: 'userSpaceOnUse', width: 8, height: 8,
                                            patternTransform: 'rotate(45)' });
    removedPattern.append(svg('line', { x1: 0, y1: 0, x2: 0, y2: 8, stroke: '#9a9a9a', 'stroke-width': 1 }));
    defs.append(removedPattern);
    const clip = svg('clipPath', { id: prefix + 'clip' });
    clip.append(svg('rect', { x: margin.left, y: margin.top, width: plotW, height: plotH }));
    defs.append(clip);

    // Axes and grid.
    const axes = svg('g', { class: 'c1s-axes' });
    const xt = P.ticks(x0, x1, Math.max(4, Math.round(plotW / 90)));
    const yt = P.ticks(y0, y1, Math.max(3, Math.round((plotH - headroom) / 45)));
    for (const v of xt) {
      axes.append(svg('line', { class: 'c1s-grid', x1: X(v), x2: X(v), y1: margin.top, y2: margin.top + plotH }));
      axes.append(svg('text', { x: X(v), y: margin.top + plotH + 16, 'text-anchor': 'middle' }, num(v)));
    }
    for (const v of yt) {
      axes.append(svg('line', { class: 'c1s-grid', x1: margin.left, x2: margin.left + plotW, y1: Y(v), y2: Y(v) }));
      axes.append(svg('text', { x: margin.left - 6, y: Y(v) + 4, 'text-anchor': 'end' }, num(v)));
    }
    axes.append(svg('rect', { class: 'c1s-frame', x: margin.left, y: margin.top, width: plotW, height: plotH }));
    axes.append(svg('text', { class: 'c1s-axis-title', x: margin.left + plotW / 2, y: margin.top + plotH + 38,
                              'text-anchor': 'middle' }, 'x (m)'));
    axes.append(svg('text', { class: 'c1s-axis-title', x: 16, y: margin.top + plotH / 2, 'text-anchor': 'middle',
                              transform: 'rotate(-90 16 ' + (margin.top + plotH / 2) + ')' }, 'elevation (m)'));
    axes.append(svg('text', { class: 'c1s-note', x: margin.left + plotW, y: margin.top + plotH + 38,
                              'text-anchor': 'end' }, 'vertical exaggeration ' + num(exaggeration, 3) + '×'));
    root.append(axes);

    const body = svg('g', { 'clip-path': 'url(#' + prefix + 'clip)' });
    root.append(body);
    const gLayers = svg('g'), gHatch = svg('g'), gFill = svg('g'), gWater = svg('g'), gMarks = svg('g'),
          gLoads = svg('g'), gPoints = svg('g');
    body.append(gLayers, gHatch, gFill, gWater, gLoads);
    // Labels and soil element marks above the point lines, so a thick coloured column never hides them.
    const over = svg('g', { 'clip-path': 'url(#' + prefix + 'clip)' });
    over.append(gMarks);
    root.append(gPoints, over);

    function hover(shape, titleFn, rowsFn) {
      shape.addEventListener('mouseenter', e => { shape.classList.add('c1s-hover'); tip.show(e, titleFn(), rowsFn()); });
      shape.addEventListener('mousemove', e => tip.move(e));
      shape.addEventListener('mouseleave', () => { shape.classList.remove('c1s-hover'); tip.hide(); });
    }
    const matRows = (m) => m ? [['material', 'material ' + m.id + (m.name ? ' · ' + m.name : '')],
                                ['soil', m.soil + ', ' + m.method]].concat(m.numbers.map(n => [n.label, fmt(n.value, n.unit)]))
                             : [['material', 'none']];
    let stage = -1;
    const stageOf = () => stage >= 0 ? data.stages[stage] : null;

    // Soil layers: one filled shape each; the hatch of its improvement set and the marks of removal and
    // replacement follow the stage.
    const layerShapes = data.layers.map(l => {
      const d = ringsPath(l.outline, X, Y);
      const shape = svg('path', { class: 'c1s-layer' + (l.closed ? '' : ' c1s-open'), d: d, 'data-n': l.n,
                                  'fill-rule': 'evenodd' });
      gLayers.append(shape);
      let hatch = null;
      if (l.improvement > 0 && imp(l.improvement)) {
        hatch = svg('path', { class: 'c1s-hatch', d: d, 'data-n': l.n, fill: 'url(#' + prefix + 'imp-' + l.improvement + ')',
                              'fill-rule': 'evenodd' });
        gHatch.append(hatch);
      }
      // The state label sits a quarter of the way across the layer, clear of the soil element in its middle.
      const xs = l.outline.flat().map(p => p[0]);
      const lx = Math.min(...xs) + 0.25 * (Math.max(...xs) - Math.min(...xs));
      const ly = crossings(l.outline, lx);
      const tag = svg('text', { class: 'c1s-layer-label', x: X(lx), y: Y(ly.length ? (Math.max(...ly) + Math.min(...ly)) / 2 : 0) + 4,
                                'text-anchor': 'middle' });
      gMarks.append(tag);
      hover(shape, () => title(l, 'Layer'), () => {
        const s = stageOf();
        const m = s ? s.layer_materials[l.n - 1] : l.material;
        const rows = [['layer', 'n ' + l.n + ', id ' + l.id]];
        if (!l.closed) rows.push(['outline', 'not closed']);
        if (s && m === 0) rows.push(['state', 'removed by the end of stage ' + s.id]);
        else if (m !== l.material) rows.push(['state', 'material replaced (now material ' + (mat(m) ? mat(m).id : m) + ')']);
        const i = imp(l.improvement);
        if (i) rows.push(['improvement', i.type + ' (set ' + i.id + (i.name ? ' · ' + i.name : '') + ')'],
                         ['pattern, spacing', i.pattern_name + ', ' + fmt(i.spacing, 'm')]);
        rows.push(['soil element x', fmt(l.element.x, 'm')]);
        if (l.element.top !== null) rows.push(['element sublayer', range(l.element.top, l.element.bottom, 'm')]);
        return rows.concat(m ? matRows(mat(m)) : []);
      });
      return { l, shape, hatch, tag };
    });

    // Embankments: filled by the stage that places them.
    const fillColour = e => FILL_STAGES[(Math.max(1, e.placed_in) - 1) % FILL_STAGES.length];
    const embShapes = data.embankments.map(e => {
      const shape = svg('path', { class: 'c1s-embankment' + (e.closed ? '' : ' c1s-open'), d: ringsPath(e.outline, X, Y), 'data-n': e.n,
                                  fill: fillColour(e), 'fill-rule': 'evenodd' });
      gFill.append(shape);
      const c = centroid(e.outline);
      const st = e.placed_in ? data.stages[e.placed_in - 1] : null;
      // The label is written only where the body is tall and wide enough to hold it (hover names every body).
      const text = (e.name || 'E' + e.id) + (st ? ' · stage ' + st.id : '');
      const ys = crossings(e.outline, c[0]), xs = e.outline.flat().map(p => p[0]);
      const fits = ys.length && (Math.max(...ys) - Math.min(...ys)) * sy >= 13 &&
                   (Math.max(...xs) - Math.min(...xs)) * sx >= 6.5 * text.length;
      const tag = svg('text', { class: 'c1s-emb-label' + (fits ? '' : ' c1s-unlabelled'), x: X(c[0]),
                                y: Y(ys.length ? (Math.max(...ys) + Math.min(...ys)) / 2 : c[1]) + 4, 'text-anchor': 'middle' },
                      text);
      gMarks.append(tag);
      hover(shape, () => title(e, 'Embankment'), () => {
        const rows = [['embankment', 'n ' + e.n + ', id ' + e.id],
                      ['placed', st ? 'stage ' + st.id + ' (' + days(st) + ')' : 'in no stage']];
        if (!e.closed) rows.push(['outline', 'not closed']);
        return rows.concat(matRows(mat(e.material)));
      });
      return { e, shape, tag };
    });

    // Water table.
    if (data.water_table.length) {
      const pts = data.water_table.length === 1
          ? [[x0, data.water_table[0][1]], [x1, data.water_table[0][1]]] : data.water_table;
      const line = svg('polyline', { class: 'c1s-water', points: pts.map(p => X(p[0]) + ',' + Y(p[1])).join(' ') });
      gWater.append(line);
      const wx = X(pts[0][0]) + Math.min(60, (X(pts[pts.length - 1][0]) - X(pts[0][0])) * 0.1);
      const wy = Y(pts[0][1] + (pts[1] ? (pts[1][1] - pts[0][1]) * ((wx - X(pts[0][0])) / Math.max(1, X(pts[1][0]) - X(pts[0][0]))) : 0));
      gWater.append(svg('path', { class: 'c1s-water-mark', d: `M${wx - 6},${wy - 10}L${wx + 6},${wy - 10}L${wx},${wy - 1}Z` }));
      gWater.append(svg('text', { class: 'c1s-water-label', x: wx + 10, y: wy - 3 }, 'water table'));
      hover(line, () => 'Water table', () => data.water_table.map((p, i) => ['point ' + (i + 1), 'x ' + fmt(p[0], 'm') +
                                                                                ', elevation ' + fmt(p[1], 'm')]));
    }

    // Soil elements: a diamond at the middle of the element's own sublayer on its vertical line.
    const elemShapes = data.layers.map(l => {
      const e = l.element;
      const g = svg('g', { class: 'c1s-element', 'data-n': l.n });
      if (e.top !== null && e.x !== null) {
        const cx = X(e.x), cy = Y((e.top + e.bottom) / 2);
        g.append(svg('path', { d: `M${cx},${cy - 5}L${cx + 5},${cy}L${cx},${cy + 5}L${cx - 5},${cy}Z` }));
        g.append(svg('text', { x: cx + 7, y: cy - 6 }, 'e' + l.id));
      }
      gMarks.append(g);
      hover(g, () => 'Soil element ' + l.id + (l.name ? ' · ' + l.name : ''), () => {
        const rows = [['x', fmt(e.x, 'm')], ['water level', fmt(e.water_level, 'm')]];
        e.sublayers.forEach((s, j) => rows.push(['sublayer ' + (j + 1), range(s.top, s.bottom, 'm') + ' (layer ' +
                                                  data.layers[s.layer - 1].id + ')']));
        return rows;
      });
      return g;
    });

    // Loads: arrows at their elevation; a negative value presses down.
    const loadUnit = { point: 'kN', line: 'kN/m', strip: 'kN/m²', rect: 'kN/m²' };
    const loadName = { point: 'Point load', line: 'Line load', strip: 'Strip load', rect: 'Rectangular load' };
    const loadKind = { point: 'point load', line: 'line load', strip: 'strip load', rect: 'rectangular load' };
    const qMax = Math.max(1e-12, ...data.loads.filter(l => l.kind === 'strip' || l.kind === 'rect')
                                     .map(l => l.kind === 'strip' ? Math.max(Math.abs(l.q1), Math.abs(l.q2)) : Math.abs(l.value)));
    function arrow(g, x, yBase, len, down) {
      // From the tail to the head at the ground (down) or from the ground up.
      const ya = down ? yBase - len : yBase, yb = down ? yBase : yBase - len;
      g.append(svg('line', { x1: x, y1: ya, x2: x, y2: yb }));
      const tipY = down ? yb : yb, dir = down ? -1 : 1;
      g.append(svg('path', { class: 'c1s-arrow-head', d: `M${x - 3.5},${tipY + dir * 7}L${x + 3.5},${tipY + dir * 7}L${x},${tipY}Z` }));
    }
    const loadLabels = [];
    const loadShapes = data.loads.map((l, i) => {
      const g = svg('g', { class: 'c1s-load c1s-load-' + l.kind, 'data-n': String(i) });
      let text;
      if (l.kind === 'point' || l.kind === 'line') {
        const x = X(l.x), y = Y(l.z);
        arrow(g, x, y, 34, l.value <= 0);
        if (l.kind === 'line') g.append(svg('circle', { cx: x, cy: y - 34 - 3, r: 2.5 }));
        text = svg('text', { x: x + 5, y: y - 24 }, fmt(Math.abs(l.value), loadUnit[l.kind]));
      } else {
        const xa = l.kind === 'strip' ? l.x1 : l.x0, xb = l.kind === 'strip' ? l.x2 : l.x0 + l.bx;
        const za = l.kind === 'strip' ? l.z1 : l.z, zb = l.kind === 'strip' ? l.z2 : l.z;
        const qa = l.kind === 'strip' ? l.q1 : l.value, qb = l.kind === 'strip' ? l.q2 : l.value;
        const len = q => 8 + 26 * Math.abs(q) / qMax;
        const n = Math.max(2, Math.min(12, Math.round(Math.abs(X(xb) - X(xa)) / 18)));
        const tops = [];
        for (let k = 0; k <= n; ++k) {
          const t = k / n, x = X(xa + (xb - xa) * t), y = Y(za + (zb - za) * t), q = qa + (qb - qa) * t;
          arrow(g, x, y, len(q), q <= 0);
          tops.push([x, y - len(q)]);
        }
        g.append(svg('polyline', { class: 'c1s-load-top', points: tops.map(p => p.join(',')).join(' '),
                                   'stroke-dasharray': l.kind === 'rect' ? '4 2' : null }));
        const v = l.kind === 'strip' ? (qa === qb ? fmt(Math.abs(qa), 'kN/m²') : num(Math.abs(qa)) + '–' + fmt(Math.abs(qb), 'kN/m²'))
                                     : fmt(Math.abs(qa), 'kN/m²') + ' · y ' + range(l.y0, l.y0 + l.ly, 'm');
        text = svg('text', { x: (X(xa) + X(xb)) / 2, y: Math.min(...tops.map(p => p[1])) - 4, 'text-anchor': 'middle' }, v);
      }
      // Magnitudes of loads at the same place are stacked instead of written over each other.
      const w = 6.5 * text.textContent.length, anchor = text.getAttribute('text-anchor') === 'middle' ? 0.5 : 0;
      const left = Number(text.getAttribute('x')) - anchor * w;
      let ty = Number(text.getAttribute('y'));
      while (loadLabels.some(b => left < b.right && left + w > b.left && Math.abs(ty - b.y) < 12)) ty -= 13;
      text.setAttribute('y', ty);
      loadLabels.push({ left: left, right: left + w, y: ty });
      g.append(text);
      gLoads.append(g);
      hover(g, () => loadName[l.kind] + ' ' + l.n + (l.name ? ' · ' + l.name : ''), () => {
        const rows = Object.entries(l).filter(([k]) => !['kind', 'n', 'name'].includes(k)).map(([k, v]) => [k, num(v)]);
        rows.push(['direction', (l.kind === 'strip' ? Math.min(l.q1, l.q2) : l.value) <= 0 ? 'presses down' : 'acts upward']);
        return rows;
      });
      return g;
    });

    // Calculation points: a vertical line from the surface (embankments of the stage included) to the bottom of
    // its column, a tick at every sublayer boundary the solver found, the id and name above the section.
    let labelRows = [];
    const pointShapes = [...data.calc_points].sort((a, b) => a.x - b.x).map(p => {
      const g = svg('g', { class: 'c1s-point' + (p.sublayers.length ? '' : ' c1s-point-empty'), 'data-n': p.n });
      const casing = svg('line', { class: 'c1s-point-casing c1s-absent', x1: X(p.x), x2: X(p.x) });
      const line = svg('line', { class: 'c1s-point-line', x1: X(p.x), x2: X(p.x) });
      const hit = svg('line', { class: 'c1s-point-hit', x1: X(p.x), x2: X(p.x) });
      g.append(casing, line, hit);
      const bounds = [];
      p.sublayers.forEach((s, j) => { if (j === 0) bounds.push(s.top); bounds.push(s.bottom); });
      for (const b of bounds) g.append(svg('line', { class: 'c1s-tick', x1: X(p.x) - 7, x2: X(p.x) + 7, y1: Y(b), y2: Y(b) }));
      const text = pointText(p);
      const ty = margin.top - 6 - 14 * placeLabel(labelRows, X(p.x), text);
      // Kept inside the frame's width near its ends.
      const half = (6.8 * text.length + 10) / 2;
      const tx = Math.max(margin.left + half, Math.min(margin.left + plotW - half, X(p.x)));
      g.append(svg('text', { class: 'c1s-point-label', x: tx, y: ty, 'text-anchor': 'middle' }, text));
      const lead = svg('line', { class: 'c1s-point-lead', x1: X(p.x), x2: X(p.x), y1: ty + 3 });
      g.append(lead);
      gPoints.append(g);
      hover(g, () => 'Calculation point ' + p.id + (p.name ? ' · ' + p.name : ''), () => {
        const rows = [['x', fmt(p.x, 'm')], ['water level', fmt(p.water_level, 'm')],
                      ['sublayers', p.sublayers.length ? String(p.sublayers.length) : 'none: no soil under the point']];
        p.sublayers.forEach((s, j) => {
          const l = data.layers[s.layer - 1], m = mat(s.material);
          rows.push(['sublayer ' + (j + 1), range(s.top, s.bottom, 'm') + ' · layer ' + l.id + (l.name ? ' ' + l.name : '') +
                     (m ? ' · ' + (m.name || m.soil) : '') + (s.improvement ? ' · ' + imp(s.improvement).type : '')]);
        });
        if (valueOf(p) !== undefined) rows.push([colourTitle, num(valueOf(p))]);
        return rows;
      });
      return { p, g, casing, line, hit, lead };
    });
    let colourValues = null, colourTitle = '';
    const valueOf = p => colourValues ? colourValues[p.id] : undefined;

    box.append(root);
    const legend = el('div', { class: 'c1s-legend' });
    box.append(legend);

    function swatch(fill, pattern, stroke, dash) {
      const s = svg('svg', { class: 'c1s-swatch', width: 28, height: 16 });
      s.append(svg('rect', { x: 0.5, y: 0.5, width: 27, height: 15, fill: fill || 'none', stroke: stroke || '#555',
                             'stroke-dasharray': dash }));
      if (pattern) s.append(svg('rect', { x: 0.5, y: 0.5, width: 27, height: 15, fill: 'url(#' + pattern + ')' }));
      return s;
    }
    function lineSwatch(cls) {
      const s = svg('svg', { class: 'c1s-swatch', width: 28, height: 16 });
      if (cls === 'point') {
        s.append(svg('line', { x1: 14, x2: 14, y1: 1, y2: 15, stroke: POINT, 'stroke-width': 2 }));
        for (const y of [4, 11]) s.append(svg('line', { x1: 9, x2: 19, y1: y, y2: y, stroke: POINT, 'stroke-width': 1.5 }));
      } else if (cls === 'water') {
        s.append(svg('line', { x1: 1, x2: 27, y1: 10, y2: 10, stroke: WATER, 'stroke-width': 2 }));
        s.append(svg('path', { d: 'M9,2L19,2L14,9Z', fill: WATER }));
      } else if (cls === 'element') {
        s.append(svg('path', { d: 'M14,3L19,8L14,13L9,8Z', fill: '#fff', stroke: ELEMENT, 'stroke-width': 1.3 }));
      } else {
        s.append(svg('line', { x1: 14, x2: 14, y1: 1, y2: 12, stroke: LOAD, 'stroke-width': 1.6 }));
        s.append(svg('path', { d: 'M10.5,9L17.5,9L14,15Z', fill: LOAD }));
      }
      return s;
    }
    const item = (sw, head, text) => el('div', { class: 'c1s-legend-item' },
                                         [sw, el('div', {}, [el('span', { class: 'c1s-legend-head' }, head),
                                                             text ? el('span', { class: 'c1s-legend-text' }, text) : null])]);
    function buildLegend() {
      legend.replaceChildren();
      const used = new Set(data.layers.map(l => l.material));
      data.stages.forEach(s => s.layer_materials.forEach(m => used.add(m)));
      const mats = el('div', { class: 'c1s-legend-group' }, [el('div', { class: 'c1s-legend-title' }, 'Soil layers')]);
      for (const m of data.materials) {
        if (!used.has(m.n)) continue;
        const nums = m.numbers.map(n => n.label + ' ' + fmt(n.value, n.unit)).join(' · ');
        mats.append(item(swatch(colours[m.n]), label(m, 'material'), m.soil + ', ' + m.method + ' · ' + nums));
      }
      const removed = data.stages.some(s => s.layer_materials.some(m => m === 0));
      if (removed) mats.append(item(swatch('#fff', prefix + 'removed', '#666', '4 2'), 'removed layer', 'dashed grey outline'));
      const replaced = data.stages.some(s => s.layer_materials.some((m, i) => m !== 0 && m !== data.layers[i].material));
      if (replaced) mats.append(item(swatch('#fff', null, '#1f3b73', '5 2'), 'replaced layer', 'dashed blue outline, filled by its new material'));
      legend.append(mats);
      const usedImp = new Set(data.layers.map(l => l.improvement));
      if (data.improvements.some(i => usedImp.has(i.n))) {
        const g = el('div', { class: 'c1s-legend-group' }, [el('div', { class: 'c1s-legend-title' }, 'Ground improvement')]);
        for (const i of data.improvements) {
          if (!usedImp.has(i.n)) continue;
          const nums = [i.pattern_name + ' pattern'].concat(i.numbers.map(n => n.label + ' ' + fmt(n.value, n.unit)));
          if (i.name !== i.type) nums.unshift(i.type);
          g.append(item(swatch('#fff', prefix + 'imp-legend-' + i.n), label(i, 'set'), nums.join(' · ')));
        }
        legend.append(g);
      }
      if (data.embankments.length) {
        const g = el('div', { class: 'c1s-legend-group' }, [el('div', { class: 'c1s-legend-title' }, 'Embankments')]);
        for (const e of data.embankments) {
          const st = e.placed_in ? data.stages[e.placed_in - 1] : null, m = mat(e.material);
          g.append(item(swatch(fillColour(e)), label(e, 'embankment'),
                        (st ? 'stage ' + st.id + ', ' + days(st) : 'placed in no stage') + (m ? ' · ' + label(m, 'material') +
                        ' · ' + m.numbers.map(n => n.label + ' ' + fmt(n.value, n.unit)).join(' · ') : '')));
        }
        legend.append(g);
      }
      const g = el('div', { class: 'c1s-legend-group' }, [el('div', { class: 'c1s-legend-title' }, 'Symbols')]);
      if (data.calc_points.length) g.append(item(lineSwatch('point'), 'calculation point', 'ticks: sublayer boundaries of the solver'));
      g.append(item(lineSwatch('element'), 'soil element', 'middle of its own sublayer'));
      if (data.water_table.length) g.append(item(lineSwatch('water'), 'water table', ''));
      const kinds = new Set(data.loads.map(l => l.kind));
      const kindText = {
        point: ['point load', 'force (kN) at x and elevation z'],
        line: ['line load', 'force per length along y (kN/m), dot at the tail'],
        strip: ['strip load', 'pressure (kN/m²) varying linearly between its edges'],
        rect: ['rectangular load', 'pressure (kN/m²) over width bx along x and length ly along y, dashed top'],
      };
      for (const k of ['point', 'line', 'strip', 'rect']) {
        if (kinds.has(k)) g.append(item(lineSwatch('load'), kindText[k][0], kindText[k][1] + '; arrow down = pressing down'));
      }
      legend.append(g);
      if (colourValues) {
        const c = el('div', { class: 'c1s-legend-group' }, [el('div', { class: 'c1s-legend-title' }, colourTitle)]);
        const vals = Object.values(colourValues).filter(Number.isFinite);
        const lo = Math.min(...vals), hi = Math.max(...vals);
        const bar = el('div', { class: 'c1s-colourbar' });
        bar.style.background = 'linear-gradient(to right,' + [0, 0.25, 0.5, 0.75, 1].map(scale).join(',') + ')';
        c.append(el('div', { class: 'c1s-colourbar-row' }, [el('span', {}, num(lo, 4)), bar, el('span', {}, num(hi, 4))]));
        legend.append(c);
      }
    }
    // A sequential scale from pale yellow (low) through orange and red to dark purple (high).
    function scale(t) {
      const stops = [[252, 253, 191], [254, 176, 120], [241, 96, 93], [183, 55, 121], [81, 18, 124]];
      const f = Math.max(0, Math.min(1, t)) * (stops.length - 1), i = Math.min(stops.length - 2, Math.floor(f)), u = f - i;
      const c = stops[i].map((v, k) => Math.round(v + (stops[i + 1][k] - v) * u));
      return 'rgb(' + c.join(',') + ')';
    }

    const handle = {
      svg: root,
      exaggeration: exaggeration,
      get stage() { return stage; },
      setStage(index) {
        stage = Math.max(-1, Math.min(data.stages.length - 1, index));
        const s = stageOf();
        buttons.forEach((b, i) => b.setAttribute('aria-pressed', String(i - 1 === stage)));
        for (const { l, shape, hatch, tag } of layerShapes) {
          const m = s ? s.layer_materials[l.n - 1] : l.material;
          const replaced = m !== l.material && m !== 0;
          shape.setAttribute('fill', m === 0 ? 'url(#' + prefix + 'removed)' : (colours[m] || '#ddd'));
          shape.classList.toggle('c1s-removed', m === 0);
          shape.classList.toggle('c1s-replaced', replaced);
          if (hatch) hatch.classList.toggle('c1s-absent', m === 0);
          tag.textContent = m === 0 ? 'removed' : replaced ? 'replaced: ' + label(mat(m), 'material') : '';
        }
        const standing = new Set(s ? s.embankments : []);
        const placed = new Set(s ? s.placed.embankments : []);
        for (const { e, shape, tag } of embShapes) {
          shape.classList.toggle('c1s-absent', !standing.has(e.n));
          shape.classList.toggle('c1s-new', placed.has(e.n));
          tag.classList.toggle('c1s-absent', !standing.has(e.n));
        }
        const acting = new Set(s ? s.loads : []);
        loadShapes.forEach((g, i) => g.classList.toggle('c1s-absent', !acting.has(i)));
        for (const { p, casing, line, hit, lead } of pointShapes) {
          let top = p.sublayers.length ? p.sublayers[0].top : ext.y_max;
          for (const { e } of embShapes) if (standing.has(e.n)) top = Math.max(top, ...crossings(e.outline, p.x));
          const bottom = p.sublayers.length ? p.sublayers[p.sublayers.length - 1].bottom : ext.y_min;
          for (const ln of [casing, line, hit]) { ln.setAttribute('y1', Y(top)); ln.setAttribute('y2', Y(bottom)); }
          lead.setAttribute('y2', Y(top));
          // A coloured line is drawn wide on a dark casing so that light colours stand out on any fill.
          const v = valueOf(p), coloured = v !== undefined && Number.isFinite(v);
          line.style.stroke = coloured ? scale((v - colourLo) / Math.max(1e-300, colourHi - colourLo)) : '';
          line.classList.toggle('c1s-coloured', coloured);
          casing.classList.toggle('c1s-absent', !coloured);
        }
        caption.replaceChildren(...(s ? [
          el('strong', {}, 'End of stage ' + s.id + (s.name ? ' · ' + s.name : '')),
          ' · ' + days(s) + ' · code ' + s.code + (s.target_degree ? ' · target degree ' + fmt(s.target_degree, '%') : ''),
          changes(s)] : [el('strong', {}, 'Initial ground'), ' · before the first stage']));
      },
      colourPoints(valuesById, legendTitle) {
        colourValues = valuesById || null;
        colourTitle = legendTitle || 'value';
        const vals = Object.values(colourValues || {}).filter(Number.isFinite);
        colourLo = Math.min(...vals);
        colourHi = Math.max(...vals);
        buildLegend();
        this.setStage(stage);
      },
    };
    let colourLo = 0, colourHi = 1;
    function changes(s) {
      const parts = [];
      const names = (list, what, of) => list.map(n => label(of[n - 1], what)).join(', ');
      if (s.placed.embankments.length) parts.push('placed ' + names(s.placed.embankments, 'embankment', data.embankments));
      if (s.removed.embankments.length) parts.push('removed ' + names(s.removed.embankments, 'embankment', data.embankments));
      const loadNames = list => list.map(i => { const l = data.loads[i]; return loadKind[l.kind] + ' ' + l.n + (l.name ? ' (' + l.name + ')' : ''); }).join(', ');
      if (s.placed.loads.length) parts.push('placed ' + loadNames(s.placed.loads));
      if (s.removed.loads.length) parts.push('removed ' + loadNames(s.removed.loads));
      if (s.removed.layers.length) parts.push('removed ' + names(s.removed.layers, 'layer', data.layers));
      for (const r of s.replaced) parts.push('layer ' + data.layers[r.layer - 1].id + ' → ' + (r.material ? label(mat(r.material), 'material') : 'empty'));
      return parts.length ? el('span', { class: 'c1s-changes' }, ' · ' + parts.join('; ')) : '';
    }

    buildLegend();
    handle.setStage(options.stage !== undefined ? options.stage : data.stages.length - 1);
    return handle;
  }

  // Tables of the calculation points (with the solver's sublayers) and of the stages.
  function tables(container, data) {
    const mat = n => data.materials[n - 1];
    const rows = [];
    for (const p of data.calc_points) {
      const subs = p.sublayers.map(s => {
        const l = data.layers[s.layer - 1], m = mat(s.material);
        // The layer's own name where it has one (hover gives its material too), else its material's.
        return range(s.top, s.bottom) + ' (layer ' + l.id + (l.name ? ' · ' + l.name : m ? ', ' + label(m, 'material') : '') + ')';
      });
      rows.push([String(p.id), p.name || '', fmt(p.x, 'm'), fmt(p.water_level, 'm'), String(p.sublayers.length),
                 subs.join('; ') || 'no soil under the point']);
    }
    if (rows.length) {
      container.append(P.table(['point', 'name', 'x', 'water level', 'sublayers', 'sublayer top to bottom (m)'], rows,
                               'Calculation points', 'c1p-table c1s-points-table'));
    } else {
      container.append(el('p', { class: 'c1p-note' }, 'The model has no calculation points: the solver will stop at its input check.'));
    }
    const stageRows = data.stages.map(s => [String(s.id), s.name || '', range(s.start, s.end), String(s.code),
                                            s.target_degree ? fmt(s.target_degree, '%') : '',
                                            s.embankments.map(n => label(data.embankments[n - 1], 'embankment')).join(', '),
                                            String(s.loads.length)]);
    container.append(P.table(['stage', 'name', 'days', 'code', 'target degree', 'embankments standing', 'loads acting'],
                             stageRows, 'Stages (the section at the end of each)', 'c1p-table c1s-stages-table'));
  }

  window.Consol1dSection = { draw, tables };
})();
