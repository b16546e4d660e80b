// The calculator page: reads the form, shows the elements and their yearly
// change at the place, draws a world map of declination or intensity from a
// grid computed in a Web Worker, and the time series at the place over the
// model's validity. Needs orvik.js (written by js/build.sh: the WebAssembly
// module with its models, and the global `orvik`). No network, no modules,
// so it works from file:// as from any static server.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const MAP_W = 720, MAP_H = 360;
  const NLAT = 91, NLON = 181; // a 2-degree grid
  const models = {};
  const files = {}; // model files the user opened: option value -> { name, text }
  let mapGrid = null; // { quantity, values, model, date, height }
  let mapRequest = 0;

  // A bundled model by name, or a model file the user opened ("file:N").
  async function model(name) {
    if (!models[name]) {
      const f = files[name];
      models[name] = f ? orvik.Model.fromText(f.text, f.name) : orvik.Model.named(name);
      models[name].catch(() => delete models[name]);
    }
    return models[name];
  }

  function showError(message) {
    const e = $('error');
    if (message) {
      e.textContent = message;
      e.hidden = false;
    } else {
      e.textContent = '';
      e.hidden = true;
    }
  }

  // The inputs of the form, checked; throws an Error naming the field.
  function inputs() {
    const num = (id, what) => {
      const t = $(id).value.trim();
      const v = Number(t);
      if (t === '' || !Number.isFinite(v)) throw new Error(`${what}: give a number`);
      return v;
    };
    const latitude = num('lat', 'Latitude');
    if (latitude < -90 || latitude > 90) throw new Error('Latitude: give a value from −90 to 90');
    const longitude = num('lon', 'Longitude');
    const height = num('height', 'Height');
    const date = $('date').value;
    if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) throw new Error('Date: give a date such as 2026-06-01');
    // Drivers for a model with an external field (the example); 0 otherwise.
    const external = $('model').value === 'example';
    $('drivers').hidden = !external;
    const est = external ? num('est', 'Est') : 0, ist = external ? num('ist', 'Ist') : 0;
    const imfBy = external ? num('imf-by', 'IMF-By') : 0;
    return { latitude, longitude, height, heightUnit: $('height-unit').value, date, model: $('model').value,
             est, ist, imfBy };
  }

  const fmt = (v, digits) => (Number.isFinite(v) ? v.toFixed(digits).replace('-', '−') : '—');

  function dms(deg) {
    if (!Number.isFinite(deg)) return '';
    const s = deg < 0 ? '−' : '';
    const a = Math.abs(deg);
    let d = Math.floor(a), m = Math.round((a - d) * 60);
    if (m === 60) { d += 1; m = 0; }
    return ` (${s}${d}° ${m}′)`;
  }

  function setCell(id, value, text) {
    const c = $(id);
    c.textContent = text;
    c.dataset.value = String(value);
  }

  function showPoint(f, inp, m) {
    for (const k of ['X', 'Y', 'Z', 'F', 'H']) {
      setCell(`val-${k}`, f[k], `${fmt(f[k], 1)} nT`);
      setCell(`rate-${k}`, f[`d${k}`], `${fmt(f[`d${k}`], 1)} nT/yr`);
    }
    for (const k of ['D', 'I']) {
      setCell(`val-${k}`, f[k], `${fmt(f[k], 2)}°${dms(f[k])}`);
      setCell(`rate-${k}`, f[`d${k}`], `${fmt(f[`d${k}`] * 60, 1)}′/yr`);
    }
    let s = `${m.name} at ${fmt(inp.latitude, 3)}°, ${fmt(inp.longitude, 3)}°, ` +
      `${inp.height} ${inp.heightUnit}, ${inp.date}: declination ${fmt(f.D, 2)}°, ` +
      `inclination ${fmt(f.I, 2)}°, total intensity ${fmt(f.F, 0)} nT.`;
    if (inp.model === 'example') s += ` Drivers: Est ${inp.est}, Ist ${inp.ist}, IMF-By ${inp.imfBy} nT.`;
    if (f.validity & 1) s += ` The date is outside the model's validity (${m.validFrom}–${m.validTo}).`;
    if (f.validity & 6) s += ' The height is outside the documented range.';
    $('summary').textContent = s;
  }

  async function computePoint() {
    let inp;
    try {
      inp = inputs();
    } catch (e) {
      showError(e.message);
      return;
    }
    try {
      const m = await model(inp.model);
      const f = m.field({ latitude: inp.latitude, longitude: inp.longitude, height: inp.height,
                          time: inp.date, est: inp.est, ist: inp.ist, imfBy: inp.imfBy },
                        { rates: true, heightUnit: inp.heightUnit });
      showError('');
      showPoint(f, inp, m);
      drawSeries(m, inp);
      drawMap();
      document.body.dataset.pointReady = String(Number(document.body.dataset.pointReady || 0) + 1);
    } catch (e) {
      showError(e.message);
    }
  }

  // ---- Map

  // The worker's source: the module (OrvikWasm) and the API (createApi) of
  // orvik.js by their source text, and the loop below; a worker made from a
  // Blob runs from file:// too.
  function workerMain() {
    const api = createApi(OrvikWasm);
    const cache = {};
    self.onmessage = async (ev) => {
      const q = ev.data;
      try {
        const m = await (cache[q.model] ??= q.text !== undefined ? api.Model.fromText(q.text, q.fileName)
                                                                 : api.Model.named(q.model));
        const lats = new Float64Array(q.nlat), lons = new Float64Array(q.nlon);
        for (let i = 0; i < q.nlat; ++i) lats[i] = 90 - (180 * i) / (q.nlat - 1);
        for (let j = 0; j < q.nlon; ++j) lons[j] = -180 + (360 * j) / (q.nlon - 1);
        const g = m.grid({ latitudes: lats, longitudes: lons, height: q.height, time: q.date,
                           est: q.est, ist: q.ist, imfBy: q.imfBy },
                         { heightUnit: q.heightUnit, method: 'regrouped' });
        const values = g[q.quantity].slice();
        self.postMessage({ id: q.id, values }, [values.buffer]);
      } catch (e) {
        self.postMessage({ id: q.id, error: e.message });
      }
    };
  }

  let worker = null;
  function makeWorker() {
    try {
      const src = 'var _scriptDir;\nvar OrvikWasm = ' + OrvikWasm.toString() + ';\n' +
        createApi.toString() + '\n(' + workerMain.toString() + ')();\n';
      const url = URL.createObjectURL(new Blob([src], { type: 'text/javascript' }));
      return new Worker(url);
    } catch (e) {
      return null;
    }
  }

  function gridInMainThread(q) {
    // Without workers (a browser that refuses them): the same grid here.
    return model(q.model).then((m) => {
      const lats = new Float64Array(q.nlat), lons = new Float64Array(q.nlon);
      for (let i = 0; i < q.nlat; ++i) lats[i] = 90 - (180 * i) / (q.nlat - 1);
      for (let j = 0; j < q.nlon; ++j) lons[j] = -180 + (360 * j) / (q.nlon - 1);
      const g = m.grid({ latitudes: lats, longitudes: lons, height: q.height, time: q.date,
                         est: q.est, ist: q.ist, imfBy: q.imfBy },
                       { heightUnit: q.heightUnit, method: 'regrouped' });
      return { id: q.id, values: g[q.quantity] };
    });
  }

  function requestGrid(q) {
    if (!worker) worker = makeWorker();
    if (!worker) return gridInMainThread(q);
    return new Promise((resolve) => {
      const listen = (ev) => {
        if (ev.data.id !== q.id) return;
        worker.removeEventListener('message', listen);
        resolve(ev.data);
      };
      worker.addEventListener('message', listen);
      worker.postMessage(q);
    });
  }

  function drawMap() {
    let inp;
    try {
      inp = inputs();
    } catch (e) {
      return;
    }
    const quantity = $('map-quantity').value;
    const key = [inp.model, inp.date, inp.height, inp.heightUnit, quantity, inp.est, inp.ist, inp.imfBy].join('|');
    if (mapGrid && mapGrid.key === key) {
      paintMap(inp);
      return;
    }
    const id = ++mapRequest;
    $('map-status').textContent = 'Computing the map…';
    document.body.dataset.mapBusy = '1';
    const file = files[inp.model];
    requestGrid({ id, model: inp.model, date: inp.date, height: inp.height, heightUnit: inp.heightUnit,
                  quantity, nlat: NLAT, nlon: NLON, text: file?.text, fileName: file?.name,
                  est: inp.est, ist: inp.ist, imfBy: inp.imfBy })
      .then((r) => {
        if (id !== mapRequest) return;
        if (r.error) {
          showError(r.error);
          return;
        }
        mapGrid = { key, quantity, values: r.values };
        paintMap(inp);
        $('map-status').textContent = '';
        document.body.dataset.mapBusy = '0';
        document.body.dataset.mapReady = String(Number(document.body.dataset.mapReady || 0) + 1);
      });
  }

  // Colours: declination on a diverging scale (west blue, east red, ±30°),
  // intensity on a sequential one (20000 to 66000 nT).
  function scale(quantity) {
    return quantity === 'D' ? { min: -30, max: 30, step: 10, unit: '°' }
                            : { min: 20000, max: 66000, step: 5000, unit: ' nT' };
  }

  function colour(quantity, v) {
    const s = scale(quantity);
    let t = (v - s.min) / (s.max - s.min);
    t = Math.max(0, Math.min(1, t));
    if (quantity === 'D') {
      // blue (0) - white (0.5) - red (1)
      const u = Math.abs(t - 0.5) * 2;
      return t < 0.5 ? [255 - 200 * u, 255 - 140 * u, 255 - 20 * u]
                     : [255 - 20 * u, 255 - 190 * u, 255 - 200 * u];
    }
    // dark blue - teal - yellow
    const stops = [[40, 30, 110], [30, 140, 150], [250, 230, 80]];
    const x = t * 2, k = Math.min(1, Math.floor(x)), f = x - k;
    return stops[k].map((c, i) => c + (stops[k + 1][i] - c) * f);
  }

  function valueAt(values, lat, lon) {
    // Bilinear in the grid (rows from 90 down to -90, columns from -180).
    const y = ((90 - lat) / 180) * (NLAT - 1), x = ((lon + 180) / 360) * (NLON - 1);
    const i = Math.min(NLAT - 2, Math.floor(y)), j = Math.min(NLON - 2, Math.floor(x));
    const fy = y - i, fx = x - j;
    const a = values[i * NLON + j], b = values[i * NLON + j + 1];
    const c = values[(i + 1) * NLON + j], d = values[(i + 1) * NLON + j + 1];
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
  }

  function paintMap(inp) {
    const ctx = $('map').getContext('2d');
    const { quantity, values } = mapGrid;
    const img = ctx.createImageData(MAP_W, MAP_H);
    for (let py = 0; py < MAP_H; ++py) {
      const lat = 90 - ((py + 0.5) * 180) / MAP_H;
      for (let px = 0; px < MAP_W; ++px) {
        const lon = -180 + ((px + 0.5) * 360) / MAP_W;
        const c = colour(quantity, valueAt(values, lat, lon));
        const o = (py * MAP_W + px) * 4;
        img.data[o] = c[0], img.data[o + 1] = c[1], img.data[o + 2] = c[2], img.data[o + 3] = 255;
      }
    }
    ctx.putImageData(img, 0, 0);
    drawGraticule(ctx);
    drawCoasts(ctx);
    drawContours(ctx, values, quantity);
    drawPlace(ctx, inp);
    drawLegend(quantity);
    const name = quantity === 'D' ? 'declination' : 'total intensity';
    $('map').setAttribute('aria-label',
      `World map of ${name} from ${inp.model} on ${inp.date} at ${inp.height} ${inp.heightUnit}; ` +
      `the place is marked at latitude ${inp.latitude}, longitude ${inp.longitude}. ` +
      `Contours every ${scale(quantity).step}${scale(quantity).unit}.`);
  }

  function toPixel(lat, lon) {
    const l = lon >= -180 && lon <= 180 ? lon : ((((lon + 180) % 360) + 360) % 360) - 180;
    return [((l + 180) / 360) * MAP_W, ((90 - lat) / 180) * MAP_H];
  }

  function drawGraticule(ctx) {
    ctx.strokeStyle = 'rgba(0,0,0,0.18)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let lon = -150; lon < 180; lon += 30) {
      const [x] = toPixel(0, lon);
      ctx.moveTo(x + 0.5, 0);
      ctx.lineTo(x + 0.5, MAP_H);
    }
    for (let lat = -60; lat <= 60; lat += 30) {
      const [, y] = toPixel(lat, 0);
      ctx.moveTo(0, y + 0.5);
      ctx.lineTo(MAP_W, y + 0.5);
    }
    ctx.stroke();
  }

  // The coastlines of land.js (if it is there), broken where a line crosses
  // the date line.
  function drawCoasts(ctx) {
    if (typeof ORVIK_LAND === 'undefined') return;
    ctx.strokeStyle = 'rgba(40,40,40,0.9)';
    ctx.lineWidth = 1.2;
    ctx.beginPath();
    for (const line of ORVIK_LAND) {
      for (let k = 0; k < line.length; k += 2) {
        const [x, y] = toPixel(line[k + 1], line[k]);
        if (k === 0 || Math.abs(line[k] - line[k - 2]) > 180) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
    }
    ctx.stroke();
  }

  // Contour lines by marching squares over the grid cells.
  function drawContours(ctx, values, quantity) {
    const s = scale(quantity);
    const levels = [];
    if (quantity === 'D') for (let v = -180; v <= 180; v += s.step) levels.push(v);
    else for (let v = 20000; v <= 70000; v += s.step) levels.push(v);
    const px = (j) => (j / (NLON - 1)) * MAP_W, py = (i) => (i / (NLAT - 1)) * MAP_H;
    for (const level of levels) {
      ctx.beginPath();
      const zero = level === 0 && quantity === 'D';
      ctx.strokeStyle = zero ? '#5e2ca5' : 'rgba(94,44,165,0.6)';
      ctx.lineWidth = zero ? 2.5 : 1;
      for (let i = 0; i < NLAT - 1; ++i)
        for (let j = 0; j < NLON - 1; ++j) {
          const v = [values[i * NLON + j], values[i * NLON + j + 1],
                     values[(i + 1) * NLON + j + 1], values[(i + 1) * NLON + j]];
          // Declination jumps by 360 near the poles: no contour across a jump.
          if (quantity === 'D' && Math.max(...v) - Math.min(...v) > 90) continue;
          const corners = [[i, j], [i, j + 1], [i + 1, j + 1], [i + 1, j]];
          const pts = [];
          for (let e = 0; e < 4; ++e) {
            const a = v[e] - level, b = v[(e + 1) % 4] - level;
            if ((a < 0) !== (b < 0)) {
              const t = a / (a - b);
              const [i0, j0] = corners[e], [i1, j1] = corners[(e + 1) % 4];
              pts.push([px(j0 + (j1 - j0) * t), py(i0 + (i1 - i0) * t)]);
            }
          }
          for (let k = 0; k + 1 < pts.length; k += 2) {
            ctx.moveTo(pts[k][0], pts[k][1]);
            ctx.lineTo(pts[k + 1][0], pts[k + 1][1]);
          }
        }
      ctx.stroke();
    }
  }

  function drawPlace(ctx, inp) {
    const [x, y] = toPixel(inp.latitude, inp.longitude);
    ctx.strokeStyle = '#000';
    ctx.fillStyle = '#fff';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.arc(x, y, 6, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x - 11, y); ctx.lineTo(x + 11, y);
    ctx.moveTo(x, y - 11); ctx.lineTo(x, y + 11);
    ctx.stroke();
  }

  function drawLegend(quantity) {
    const s = scale(quantity);
    const ctx = $('legend-bar').getContext('2d');
    const w = $('legend-bar').width, h = $('legend-bar').height;
    for (let x = 0; x < w; ++x) {
      const c = colour(quantity, s.min + ((s.max - s.min) * x) / (w - 1));
      ctx.fillStyle = `rgb(${c[0]},${c[1]},${c[2]})`;
      ctx.fillRect(x, 0, 1, h);
    }
    $('legend-min').textContent = `${s.min}${s.unit}`.replace('-', '−');
    $('legend-mid').textContent = `${(s.min + s.max) / 2}${s.unit}`;
    $('legend-max').textContent = `${s.max}${s.unit}`;
  }

  // ---- Time series

  function drawSeries(m, inp) {
    const element = $('series-element').value;
    const n = 121;
    const years = new Float64Array(n);
    for (let k = 0; k < n; ++k) years[k] = m.validFrom + ((m.validTo - m.validFrom) * k) / (n - 1);
    const s = m.series({ latitude: inp.latitude, longitude: inp.longitude, height: inp.height,
                         est: inp.est, ist: inp.ist, imfBy: inp.imfBy }, years,
                       { heightUnit: inp.heightUnit });
    const v = s[element];
    const angle = element === 'D' || element === 'I';
    const unit = angle ? '°' : ' nT';
    const canvas = $('series');
    const ctx = canvas.getContext('2d');
    const W = canvas.width, H = canvas.height, L = 70, R = 12, T = 12, B = 30;
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, W, H);
    let lo = Math.min(...v), hi = Math.max(...v);
    if (!(hi > lo)) { lo -= 1; hi += 1; }
    const pad = (hi - lo) * 0.08;
    lo -= pad; hi += pad;
    const X = (y) => L + ((y - years[0]) / (years[n - 1] - years[0])) * (W - L - R);
    const Y = (x) => T + ((hi - x) / (hi - lo)) * (H - T - B);
    ctx.strokeStyle = '#888';
    ctx.fillStyle = '#333';
    ctx.font = '12px system-ui, sans-serif';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(L, T); ctx.lineTo(L, H - B); ctx.lineTo(W - R, H - B);
    ctx.stroke();
    for (let k = 0; k <= 4; ++k) {
      const x = lo + ((hi - lo) * k) / 4;
      ctx.fillText(`${fmt(x, angle ? 2 : 0)}${unit}`, 4, Y(x) + 4);
    }
    const span = years[n - 1] - years[0];
    const step = span > 60 ? 20 : span > 20 ? 10 : 1;
    for (let y = Math.ceil(years[0] / step) * step; y <= years[n - 1] + 1e-9; y += step)
      ctx.fillText(String(y), X(y) - 14, H - B + 16);
    ctx.strokeStyle = '#1a5fb4';
    ctx.lineWidth = 2;
    ctx.beginPath();
    for (let k = 0; k < n; ++k) (k ? ctx.lineTo : ctx.moveTo).call(ctx, X(years[k]), Y(v[k]));
    ctx.stroke();
    // The chosen date.
    const day = Date.parse(inp.date + 'T00:00:00Z');
    const year = 2000 + (day - Date.UTC(2000, 0, 1)) / 86400000 / 365.25;
    if (year >= years[0] && year <= years[n - 1]) {
      ctx.strokeStyle = '#a51d2d';
      ctx.setLineDash([4, 3]);
      ctx.beginPath();
      ctx.moveTo(X(year), T); ctx.lineTo(X(year), H - B);
      ctx.stroke();
      ctx.setLineDash([]);
    }
    const label = $('series-element').selectedOptions[0].textContent;
    canvas.setAttribute('aria-label',
      `${label} at the place from ${fmt(years[0], 1)} to ${fmt(years[n - 1], 1)}: ` +
      `from ${fmt(v[0], angle ? 2 : 0)}${unit} to ${fmt(v[n - 1], angle ? 2 : 0)}${unit}; ` +
      `the table below lists the values.`);
    $('series-col').textContent = `${label} (${unit.trim()})`;
    const body = $('series-table').tBodies[0];
    body.textContent = '';
    for (let k = 0; k < n; k += 6) {
      const tr = body.insertRow();
      tr.insertCell().textContent = fmt(years[k], 2);
      tr.insertCell().textContent = fmt(v[k], angle ? 3 : 1);
    }
  }

  // ---- Events

  $('place-form').addEventListener('submit', (e) => {
    e.preventDefault();
    computePoint();
  });
  for (const id of ['model', 'date', 'height-unit', 'series-element'])
    $(id).addEventListener('change', computePoint);
  $('map-quantity').addEventListener('change', drawMap);

  // A model file of the user's (SHC or COF, read here, sent nowhere): a new
  // entry of the model list once the library has read it.
  let fileCount = 0;
  $('model-file').addEventListener('change', async () => {
    const file = $('model-file').files[0];
    if (!file) return;
    const key = `file:${++fileCount}`;
    files[key] = { name: file.name, text: await file.text() };
    try {
      const m = await model(key);
      const option = new Option(`${file.name} (${m.name}, degree ${m.degree}, ` +
                                `${m.validFrom.toFixed(1)}–${m.validTo.toFixed(1)})`, key);
      $('model').add(option);
      $('model').value = key;
      computePoint();
    } catch (e) {
      delete files[key];
      showError(e.message);
    }
  });

  function setPlace(lat, lon) {
    $('lat').value = String(Math.round(Math.max(-90, Math.min(90, lat)) * 1000) / 1000);
    $('lon').value = String(Math.round((((((lon + 180) % 360) + 360) % 360) - 180) * 1000) / 1000);
    computePoint();
  }

  $('map').addEventListener('click', (e) => {
    const r = $('map').getBoundingClientRect();
    const x = ((e.clientX - r.left) / r.width) * MAP_W, y = ((e.clientY - r.top) / r.height) * MAP_H;
    setPlace(90 - (y / MAP_H) * 180, -180 + (x / MAP_W) * 360);
  });
  $('map').addEventListener('keydown', (e) => {
    const step = e.shiftKey ? 10 : 1;
    const lat = Number($('lat').value) || 0, lon = Number($('lon').value) || 0;
    const moves = { ArrowUp: [step, 0], ArrowDown: [-step, 0], ArrowLeft: [0, -step], ArrowRight: [0, step] };
    if (moves[e.key]) {
      e.preventDefault();
      setPlace(lat + moves[e.key][0], lon + moves[e.key][1]);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      computePoint();
    }
  });

  orvik.version().then((v) => ($('version').textContent = v));
  computePoint();
})();
