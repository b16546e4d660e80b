% ORVIK_INIT  Load a field model into a model array.
%
%   m = orvik_init(main_file, sm_file, gsm_file)
%   m = orvik_init(file_or_name [, fday [, max_degree]])
%
%   The second form imports an SHC or COF model file (IGRF, WMM; the format
%   is told by the file's content) or a bundled model by name ('igrf14',
%   'wmm2025', found through the data search path: the directories of
%   ORVIK_DATA_PATH, then the install data directory) with every time
%   interval: IGRF-14 is one record per five years, and the array holds all
%   26 (56968 k + 1 elements for k intervals), so orvik_calc evaluates each
%   time on its own interval's record. fday (days from 2000.0, or []) is
%   accepted for existing calls and changes nothing. The model has no
%   external part. max_degree (0..120, default 0: every degree) drops the
%   degrees above it (WMMHR-2025 needs 120).
%   Errors: orvik:load:38 (no such file or name), orvik:load:40 (a
%   malformed file; the message names the file and the line).
%
%   Inputs (character arrays of any length):
%     main_file  main model coefficient file (for example 'D/orvik-3.1.cof')
%     sm_file    SM rotation coefficient file  (for example 'D/sm2geo_coeff')
%     gsm_file   GSM rotation coefficient file (for example 'D/gsm2geo_coeff')
%
%   Output:
%     m          the model array: a 1 x 56969 double array that carries the
%                whole model (an imported model of k intervals: 1 x
%                (56968 k + 1)). Pass it to orvik_control and orvik_calc; its
%                elements mean nothing on their own and must not be edited
%                (orvik_control and orvik_calc reject an edited array).
%
%   A file that cannot be read, or a model the library cannot hold, raises an
%   error whose identifier carries the loader's status (orvik:load:38 main
%   file not found, orvik:load:32 epoch outside 2000.0-2010.0,
%   orvik:load:33 internal degree above 120, orvik:load:21..23 SM file,
%   orvik:load:11..13 GSM file, ...) and whose message is the loader's.
%
%   Example:
%     m = orvik_init('D/orvik-3.1.cof', 'D/sm2geo_coeff', 'D/gsm2geo_coeff');
%     [bint, bext] = orvik_calc(m, 1826.25, 6371.2, pi/2, 0, 0, 0, 0)
%     igrf = orvik_init('igrf14');           % every interval, 1900-2030
%     bint = orvik_calc(igrf, [-18262.5 9851], 6371.2 * [1 1], pi/2 * [1 1], [0 0], 0, 0, 0)
%                                            % 1950.0 and 2026-12-21
%
%   See also ORVIK_CONTROL, ORVIK_CALC.

% This file holds the help text; the function itself is the plug-in
% orvik_init.mex beside it (built into build/.../matlab/mex/ or, by
% build_with_mex, into matlab/mex/). It is kept apart from matlab/, so
% that running a script from matlab/ does not find it before the plug-in.
error('orvik_init: the plug-in orvik_init.mex is not built or not on the path');
