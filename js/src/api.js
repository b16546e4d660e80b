// The JavaScript interface of orvik over its WebAssembly module (the C layer
// js/src/binding.cpp over the C++ API). One source for every place it runs:
// js/index.js imports it as an ES module for Node and bundlers, and the
// build writes it into the classic script of the calculator page and its
// Web Worker (web/orvik.js), where ES modules cannot load from file://.
//
// createApi(factory) takes the Emscripten module factory and gives
// { Model, OrvikError, dayFromTime, version, ready }.

export function createApi(factory) {
  let runtimePromise = null;
  const runtime = () => (runtimePromise ??= factory());

  const SOURCES = { internal: 0, external: 1, total: 2 };
  const HEIGHT_UNITS = { km: 1, m: 0.001, ft: 0.0003048 };
  const ELEMENTS = ['X', 'Y', 'Z', 'F', 'H', 'D', 'I'];
  const RATES = ['dX', 'dY', 'dZ', 'dF', 'dH', 'dD', 'dI'];

  /** A failure of the library: `message` is the library's, `status` its status. */
  class OrvikError extends Error {
    constructor(message, status) {
      super(message);
      this.name = 'OrvikError';
      this.status = status;
    }
  }

  function lastError(M) {
    return new OrvikError(M.UTF8ToString(M._orvik_js_message()), M._orvik_js_status());
  }

  // A UTF-8 copy of a text in the module's memory (free it after the call).
  function cstring(M, text) {
    const size = M.lengthBytesUTF8(text) + 1;
    const p = M._malloc(size);
    M.stringToUTF8(text, p, size);
    return p;
  }

  // Day count (days from 2000-01-01T00:00 UT) of a time: a number is a
  // decimal year of 365.25-day years, a string an ISO-8601 UTC date read by
  // the library, a Date its instant.
  function dayOf(M, time, what) {
    if (typeof time === 'number') return (time - 2000.0) * 365.25;
    if (typeof time === 'bigint') return (Number(time) - 2000.0) * 365.25;
    let text;
    if (time instanceof Date) {
      if (Number.isNaN(time.getTime())) throw new OrvikError(`${what} is an invalid Date`, -2);
      text = time.toISOString();
    } else if (typeof time === 'string') {
      text = time;
    } else {
      throw new TypeError(
        `${what} must be a decimal year, an ISO-8601 UTC text or a Date, not ${typeof time}`);
    }
    const s = cstring(M, text);
    const out = M._malloc(8);
    try {
      if (M._orvik_js_day_from_iso(s, out) !== 0) throw lastError(M);
      return M.HEAPF64[out >> 3];
    } finally {
      M._free(s);
      M._free(out);
    }
  }

  function heightFactor(unit) {
    const f = HEIGHT_UNITS[unit ?? 'km'];
    if (f === undefined)
      throw new OrvikError(`height unit "${unit}" unknown: give km, m or ft`, -2);
    return f;
  }

  function sourceOf(part) {
    const s = SOURCES[part ?? 'total'];
    if (s === undefined)
      throw new OrvikError(`part "${part}" unknown: give total, internal or external`, -2);
    return s;
  }

  // An input of a batch as a Float64Array (one value or one per point).
  function numbers(value, what, scale = 1) {
    if (value === undefined || value === null) return new Float64Array(0);
    let a;
    if (typeof value === 'number') a = Float64Array.of(value);
    else if (ArrayBuffer.isView(value) || Array.isArray(value)) a = Float64Array.from(value);
    else throw new TypeError(`${what} must be a number or an array of numbers`);
    if (scale !== 1) for (let i = 0; i < a.length; ++i) a[i] *= scale;
    return a;
  }

  function times(M, value) {
    if (value === undefined || value === null)
      throw new OrvikError('time is missing: give a decimal year, an ISO-8601 UTC text or a Date', -2);
    if (ArrayBuffer.isView(value)) return numbers(value, 'time').map((y) => (y - 2000.0) * 365.25);
    if (Array.isArray(value)) {
      const a = new Float64Array(value.length);
      for (let i = 0; i < value.length; ++i) a[i] = dayOf(M, value[i], `time[${i}]`);
      return a;
    }
    return Float64Array.of(dayOf(M, value, 'time'));
  }

  // Copies arrays into the module's memory, runs fn with their addresses,
  // frees them.
  function withArrays(M, arrays, outLength, fn) {
    const ptrs = arrays.map((a) => {
      const p = M._malloc(Math.max(8, a.length * 8));
      M.HEAPF64.set(a, p >> 3);
      return p;
    });
    const out = M._malloc(Math.max(8, outLength * 8));
    try {
      return fn(ptrs, out);
    } finally {
      for (const p of ptrs) M._free(p);
      M._free(out);
    }
  }

  // A buffer of 16 doubles in the module's memory for one point's result.
  let scratchPtr = 0;
  function scratch(M) {
    if (scratchPtr === 0) scratchPtr = M._malloc(16 * 8);
    return scratchPtr;
  }

  const registry =
    typeof FinalizationRegistry === 'function'
      ? new FinalizationRegistry(({ M, handle }) => M._orvik_js_free(handle))
      : null;

  /** A loaded model (IGRF-14, WMM2025, the example model, or an SHC/COF text). */
  class Model {
    constructor(M, handle) {
      this._M = M;
      this._h = handle;
      const info = new Float64Array(8);
      withArrays(M, [], 8, (_, out) => {
        if (M._orvik_js_info(handle, out) !== 0) throw lastError(M);
        info.set(M.HEAPF64.subarray(out >> 3, (out >> 3) + 8));
      });
      this.name = M.UTF8ToString(M._orvik_js_name(handle));
      this.degree = info[0];
      this.epoch = info[1];
      this.validFrom = 2000 + info[2] / 365.25;
      this.validTo = 2000 + info[3] / 365.25;
      this.imported = info[4] === 1;
      this.intervals = info[5];
      if (registry) registry.register(this, { M, handle }, this);
    }

    /** A bundled model by name ("igrf14", "wmm2025", "example"). */
    static async named(name, options = {}) {
      const M = await runtime();
      if (typeof name !== 'string') throw new TypeError('the model name must be a text');
      const s = cstring(M, name);
      try {
        const h = M._orvik_js_load(s, options.maxDegree ?? 0);
        if (h === 0) throw lastError(M);
        return new Model(M, h);
      } finally {
        M._free(s);
      }
    }

    /** A model from the text of an SHC or COF file; `name` stands for the file in messages. */
    static async fromText(text, name = 'model', options = {}) {
      const M = await runtime();
      const t = cstring(M, String(text));
      const n = cstring(M, String(name));
      try {
        const h = M._orvik_js_load_text(t, n, options.maxDegree ?? 0);
        if (h === 0) throw lastError(M);
        return new Model(M, h);
      } finally {
        M._free(t);
        M._free(n);
      }
    }

    _handle() {
      if (this._h === 0) throw new OrvikError('the model was disposed', -2);
      return this._h;
    }

    /** Frees the model's memory now (it is also freed when collected). */
    dispose() {
      if (this._h !== 0) {
        if (registry) registry.unregister(this);
        this._M._orvik_js_free(this._h);
        this._h = 0;
      }
    }

    /** Applies a documented control command ("DEGREE 1 13", "NO GSM_IND", ...). */
    command(text) {
      const M = this._M;
      const s = cstring(M, String(text));
      const r = M._malloc(8);
      try {
        if (M._orvik_js_command(this._handle(), s, r) !== 0) throw lastError(M);
        return M.HEAP32[r >> 2];
      } finally {
        M._free(s);
        M._free(r);
      }
    }

    /**
     * The field of many points: each of latitude, longitude (degrees), height
     * (km, or options.heightUnit), time, est, ist, imfBy is one value or an
     * array with one value per point. Typed arrays of times are decimal years.
     * Returns Float64Arrays X, Y, Z, F, H (nT), D, I (degrees), with
     * options.rates also dX..dH (nT/yr), dD, dI (degrees/yr), and validity
     * (Uint8Array, 0 inside the model's documented ranges).
     */
    fieldBatch(points, options = {}) {
      const M = this._M;
      const h = this._handle();
      const source = sourceOf(options.part);
      const rates = options.rates ? 1 : 0;
      const hf = heightFactor(options.heightUnit);
      const inputs = [
        numbers(points.latitude, 'latitude'),
        numbers(points.longitude, 'longitude'),
        numbers(points.height ?? 0, 'height', hf),
        times(M, points.time),
        numbers(points.est, 'est'),
        numbers(points.ist, 'ist'),
        numbers(points.imfBy, 'imfBy'),
      ];
      if (inputs[0].length === 0) throw new OrvikError('latitude is missing', -2);
      if (inputs[1].length === 0) throw new OrvikError('longitude is missing', -2);
      const n = Math.max(...inputs.map((a) => a.length));
      const width = rates ? 15 : 8;
      return withArrays(M, inputs, n * width, (p, out) => {
        const got = M._orvik_js_field(
          h, source, p[0], inputs[0].length, p[1], inputs[1].length, p[2], inputs[2].length,
          p[3], inputs[3].length, p[4], inputs[4].length, p[5], inputs[5].length, p[6],
          inputs[6].length, rates, out);
        if (got < 0) throw lastError(M);
        const all = M.HEAPF64.slice(out >> 3, (out >> 3) + n * width);
        const result = {};
        const names = rates ? ELEMENTS.concat(RATES) : ELEMENTS;
        names.forEach((name, k) => (result[name] = all.subarray(k * n, (k + 1) * n)));
        result.validity = Uint8Array.from(all.subarray((width - 1) * n, width * n));
        return result;
      });
    }

    /**
     * The field at one point {latitude, longitude, height, time} (optionally
     * est, ist, imfBy): X, Y, Z, F, H (nT), D, I (degrees); with
     * options.rates also dX..dI; validity (0 inside the documented ranges).
     */
    field(point, options = {}) {
      const scalar = (v) => v === undefined || v === null || typeof v === 'number';
      const t = point.time;
      if (!(scalar(point.latitude) && scalar(point.longitude) && scalar(point.height) &&
            scalar(point.est) && scalar(point.ist) && scalar(point.imfBy) &&
            (typeof t === 'number' || typeof t === 'string' || t instanceof Date))) {
        const b = this.fieldBatch(point, options);
        const r = {};
        for (const k of Object.keys(b)) r[k] = b[k][0];
        return r;
      }
      // One point: scalars straight into the C entry, the result in a buffer
      // kept for the purpose (no allocation per call).
      const M = this._M;
      const h = this._handle();
      if (point.latitude === undefined || point.latitude === null)
        throw new OrvikError('latitude is missing', -2);
      if (point.longitude === undefined || point.longitude === null)
        throw new OrvikError('longitude is missing', -2);
      const rates = options.rates ? 1 : 0;
      const day = typeof t === 'number' ? (t - 2000.0) * 365.25 : dayOf(M, t, 'time');
      const height = (point.height ?? 0) * heightFactor(options.heightUnit);
      const out = scratch(M);
      if (M._orvik_js_point(h, sourceOf(options.part), point.latitude, point.longitude, height, day,
                            point.est ?? 0, point.ist ?? 0, point.imfBy ?? 0, rates, out) !== 0)
        throw lastError(M);
      const v = M.HEAPF64, o = out >> 3;
      const r = { X: v[o], Y: v[o + 1], Z: v[o + 2], F: v[o + 3], H: v[o + 4], D: v[o + 5], I: v[o + 6] };
      if (rates) {
        r.dX = v[o + 7], r.dY = v[o + 8], r.dZ = v[o + 9], r.dF = v[o + 10], r.dH = v[o + 11];
        r.dD = v[o + 12], r.dI = v[o + 13];
      }
      r.validity = v[o + (rates ? 14 : 7)];
      return r;
    }

    /**
     * The field at one place over many times (an array of decimal years,
     * texts or Dates): arrays as fieldBatch gives them.
     */
    series(place, timeList, options = {}) {
      return this.fieldBatch({ ...place, time: timeList }, options);
    }

    /**
     * The total field on a grid of geodetic latitudes and longitudes
     * (degrees) at one height and time (and drivers est, ist, imfBy in nT,
     * default 0): Float64Arrays X..I of nlat * nlon
     * values, latitude-major. options.method "exact" (the default: the bits
     * of point-by-point evaluation) or "regrouped" (sums regrouped by
     * latitude circle, within 1e-13 of |B|).
     */
    grid(area, options = {}) {
      const M = this._M;
      const h = this._handle();
      const lats = numbers(area.latitudes, 'latitudes');
      const lons = numbers(area.longitudes, 'longitudes');
      const height = (area.height ?? 0) * heightFactor(options.heightUnit);
      const day = times(M, area.time)[0];
      const method = { exact: 0, regrouped: 1 }[options.method ?? 'exact'];
      if (method === undefined)
        throw new OrvikError(`grid method "${options.method}" unknown: give exact or regrouped`, -2);
      const n = lats.length * lons.length;
      return withArrays(M, [lats, lons], n * 7, (p, out) => {
        const got = M._orvik_js_grid(h, p[0], lats.length, p[1], lons.length, height, day,
                                     area.est ?? 0, area.ist ?? 0, area.imfBy ?? 0, method, out);
        if (got < 0) throw lastError(M);
        const all = M.HEAPF64.slice(out >> 3, (out >> 3) + n * 7);
        const result = { nlat: lats.length, nlon: lons.length };
        ELEMENTS.forEach((name, k) => (result[name] = all.subarray(k * n, (k + 1) * n)));
        return result;
      });
    }
  }

  /** Day count (days from 2000-01-01T00:00 UT) of a decimal year, ISO-8601 text or Date. */
  async function dayFromTime(time) {
    return dayOf(await runtime(), time, 'time');
  }

  async function version() {
    const M = await runtime();
    return M.UTF8ToString(M._orvik_js_version());
  }

  return { Model, OrvikError, dayFromTime, version, ready: runtime };
}
