// orvik for JavaScript: the geomagnetic field models of orvik (IGRF-14,
// WMM2025, the example model) compiled to WebAssembly. See README.md and
// index.d.ts.
import factory from './dist/orvik_wasm.cjs';
import { createApi } from './src/api.js';

const api = createApi(factory);

export const { Model, OrvikError, dayFromTime, version } = api;
export default api;
