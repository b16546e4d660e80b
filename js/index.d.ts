// Type declarations of the orvik package (index.js).

/** A time: a decimal year (365.25-day years from 2000.0), an ISO-8601 UTC text, or a Date. */
export type Time = number | string | Date;

/** One value for every point, or one value per point. */
export type Values = number | ArrayLike<number>;

/** A failure of the library; `message` is the library's message. */
export class OrvikError extends Error {
  /** The library's status: 38 no such file or model, 40 malformed SHC/COF, 31..39 main file, -1 illegal command, -2 bad argument. */
  readonly status: number;
}

export interface Point {
  /** Geodetic (WGS84) latitude, degrees, -90..90. */
  latitude: number;
  /** East longitude, degrees. */
  longitude: number;
  /** Height above the WGS84 ellipsoid, km (or FieldOptions.heightUnit); default 0. */
  height?: number;
  time: Time;
  /** Activity drivers of the external field (three-file models), nT; default 0. */
  est?: number;
  ist?: number;
  imfBy?: number;
}

export interface Points {
  latitude: Values;
  longitude: Values;
  height?: Values;
  /** A typed array holds decimal years; a plain array may mix numbers, texts and Dates. */
  time: Time | ArrayLike<number> | Time[];
  est?: Values;
  ist?: Values;
  imfBy?: Values;
}

export interface FieldOptions {
  /** Which field: "total" (default), "internal" or "external". */
  part?: 'total' | 'internal' | 'external';
  /** Also the yearly change of the internal field and its elements. */
  rates?: boolean;
  /** Unit of the heights: "km" (default), "m" or "ft". */
  heightUnit?: 'km' | 'm' | 'ft';
}

/** Elements at one point: X north, Y east, Z down (geodetic frame), F, H in nT; D, I in degrees. */
export interface Elements<T = number> {
  X: T; Y: T; Z: T; F: T; H: T; D: T; I: T;
}

/** Yearly change: dX..dH in nT/yr, dD and dI in degrees/yr. */
export interface Rates<T = number> {
  dX: T; dY: T; dZ: T; dF: T; dH: T; dD: T; dI: T;
}

export type FieldResult = Elements & Partial<Rates> & {
  /** 0 inside the model's documented ranges; bits 1 time outside, 2 radius inside the core, 4 beyond 100000 km. */
  validity: number;
};

export type BatchResult = Elements<Float64Array> & Partial<Rates<Float64Array>> & {
  validity: Uint8Array;
};

/** The grid: geodetic latitudes and longitudes (degrees), one height and one time. */
export interface GridArea {
  latitudes: ArrayLike<number>;
  longitudes: ArrayLike<number>;
  height?: number;
  time: Time;
  /** Drivers of the external field, nT; default 0. */
  est?: number;
  ist?: number;
  imfBy?: number;
}

export type GridResult = Elements<Float64Array> & { nlat: number; nlon: number };

export class Model {
  private constructor();
  /** A bundled model: "igrf14", "wmm2025" or "example". Rejects with OrvikError (status 38) for another name. */
  static named(name: string, options?: { maxDegree?: number }): Promise<Model>;
  /** A model from the text of an SHC or COF file; `name` stands for the file in messages. */
  static fromText(text: string, name?: string, options?: { maxDegree?: number }): Promise<Model>;
  readonly name: string;
  /** Degree of the internal field. */
  readonly degree: number;
  /** Epoch, decimal year. */
  readonly epoch: number;
  /** Valid time range, decimal years. */
  readonly validFrom: number;
  readonly validTo: number;
  readonly imported: boolean;
  readonly intervals: number;
  /** The field at one point. Throws OrvikError for a latitude outside -90..90 or a bad time. */
  field(point: Point, options?: FieldOptions): FieldResult;
  /** The field at many points, on typed arrays. */
  fieldBatch(points: Points, options?: FieldOptions): BatchResult;
  /** The field at one place at many times. */
  series(place: Omit<Point, 'time'>, times: ArrayLike<number> | Time[], options?: FieldOptions): BatchResult;
  /** The total field on a latitude-major grid at one height and time. */
  grid(area: GridArea, options?: { method?: 'exact' | 'regrouped'; heightUnit?: 'km' | 'm' | 'ft' }): GridResult;
  /** A documented control command ("DEGREE 1 13", "NO GSM_IND", ...); its result. */
  command(text: string): number;
  /** Frees the model now (otherwise when it is collected). */
  dispose(): void;
}

/** Day count (days from 2000-01-01T00:00 UT) of a time. */
export function dayFromTime(time: Time): Promise<number>;
/** The library's version, "MAJOR.MINOR.PATCH". */
export function version(): Promise<string>;

declare const api: {
  Model: typeof Model;
  OrvikError: typeof OrvikError;
  dayFromTime: typeof dayFromTime;
  version: typeof version;
};
export default api;
