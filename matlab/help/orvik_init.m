% ORVIK_INIT  Load a field model into a model array.
%
%   m = orvik_init(main_file, sm_file, gsm_file)
%
%   Inputs (character arrays of any length):
%     main_file  main model coefficient file (for example 'D/orvik-3.1.cof')
%     sm_file    SM rotation coefficient file  (for example 'D/sm2geo_coeff')
%     gsm_file   GSM rotation coefficient file (for example 'D/gsm2geo_coeff')
%
%   Output:
%     m          the model array: a 1 x 56969 double array that carries the
%                whole model. Pass it to orvik_control and orvik_calc; its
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
%
%   See also ORVIK_CONTROL, ORVIK_CALC.

% This file holds the help text; the function itself is the plug-in
% orvik_init.mex beside it (built into build/.../matlab/mex/ or, by
% build_with_mex, into matlab/mex/). It is kept apart from matlab/, so
% that running a script from matlab/ does not find it before the plug-in.
error('orvik_init: the plug-in orvik_init.mex is not built or not on the path');
