// Shared helpers of the tools' HTML pages (global Consol1dPage): elements built from text (user text is never
// parsed as markup), number formatting with units, tables and one floating tooltip per page.
(function () {
  'use strict';
  const SVG = 'http://www.w3.org/2000/svg';

  // el('td', {class: 'x'}, ['text', node]): attributes set as given, children appended as text or nodes.
  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) if (v !== undefined && v !== null) e.setAttribute(k, v);
    for (const c of [].concat(children === undefined ? [] : children)) {
      if (c === null || c === undefined) continue;
      e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return e;
  }
  function svg(tag, attrs, text) {
    const e = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs || {})) if (v !== undefined && v !== null) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = String(text);
    return e;
  }

  // Significant digits, no trailing zeros, a true minus sign; null and undefined are a dash.
  function num(v, digits) {
    if (v === null || v === undefined || !Number.isFinite(Number(v))) return '–';
    const s = String(+Number(v).toPrecision(digits || 6));
    return s.replace(/^-/, '−');
  }
  // A value with its unit: fmt(1.2, 'm') -> "1.2 m".
  function fmt(v, unit, digits) {
    const s = num(v, digits);
    if (!unit || s === '–') return s;
    return unit === '°' ? s + unit : s + ' ' + unit;
  }
  // "0 to 30" style ranges of days or elevations.
  function range(a, b, unit, digits) { return num(a, digits) + ' to ' + fmt(b, unit, digits); }

  function table(head, rows, caption, cls) {
    const t = el('table', { class: cls }, caption ? [el('caption', {}, caption)] : []);
    t.append(el('thead', {}, [el('tr', {}, head.map(h => el('th', {}, h)))]));
    t.append(el('tbody', {}, rows.map(r => el('tr', {}, r.map(c => el('td', {}, typeof c === 'number' ? num(c) : c))))));
    return t;
  }

  // One tooltip for the page. show(event, title, rows) with rows [[label, value], ...] (all plain text).
  let tip = null;
  function tooltip() {
    if (!tip) {
      tip = el('div', { class: 'c1p-tooltip', role: 'tooltip' });
      tip.style.display = 'none';
      document.body.append(tip);
    }
    return {
      show(event, title, rows) {
        tip.replaceChildren(el('div', { class: 'c1p-tooltip-title' }, title));
        if (rows && rows.length) {
          tip.append(el('table', {}, rows.map(r => el('tr', {}, [el('th', {}, r[0]), el('td', {}, r[1])]))));
        }
        tip.style.display = 'block';
        this.move(event);
      },
      move(event) {
        const pad = 14, w = tip.offsetWidth, h = tip.offsetHeight;
        let x = event.clientX + pad, y = event.clientY + pad;
        if (x + w > window.innerWidth - 4) x = Math.max(4, event.clientX - pad - w);
        if (y + h > window.innerHeight - 4) y = Math.max(4, event.clientY - pad - h);
        tip.style.left = x + 'px';
        tip.style.top = y + 'px';
      },
      hide() { tip.style.display = 'none'; },
      element() { return tip; },
    };
  }

  // Tick values for an axis from lo to hi with about `count` steps of 1, 2, 2.5 or 5 times a power of ten.
  function ticks(lo, hi, count) {
    const raw = (hi - lo) / Math.max(1, count);
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 2.5, 5, 10].map(f => f * p).find(s => s >= raw) || 10 * p;
    const out = [];
    for (let v = Math.ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
    return out;
  }

  window.Consol1dPage = { el, svg, num, fmt, range, table, tooltip, ticks };
})();
