% ORVIK_CALC  Internal and external magnetic field of a model at n points.
%
%   [bint, bext] = orvik_calc(m, fday, rad, theta, phi, est, ist, imf_by)
%
%   Inputs (double arrays; only their element counts matter, elements are
%   taken column by column):
%     m       model array from orvik_init (possibly changed by orvik_control)
%     fday    n times, days from decimal year 2000.0 (365.25-day years;
%             day 0 is 2000-01-01T00:00 UT)
%     rad     n geocentric radii, km (6371.2 km is the reference radius)
%     theta   n geocentric colatitudes, radians
%     phi     n east longitudes, radians
%     est     Est index, nT: one value for all points or n values
%             (est = 9999 switches the Est and Ist parts off)
%     ist     Ist index, nT: one value or n values
%     imf_by  IMF-By, nT: one value or n values
%   Complex inputs are accepted; their real parts are used. A point with a
%   non-finite input, a radius of 0 or below or a colatitude outside 0..pi
%   gives NaN.
%
%   Outputs, in nT:
%     bint    internal field, 4 x n: rows x (north), y (east), z (down),
%             f (total intensity); 1 x 4 for a single point
%     bext    external and induced field, 3 x n: rows x, y, z; 1 x 3 for a
%             single point. The total field is bint(1:3,:) + bext.
%
%   Example:
%     m = orvik_init('D/orvik-3.1.cof', 'D/sm2geo_coeff', 'D/gsm2geo_coeff');
%     theta = (10:10:170) * pi/180;             % colatitudes along a meridian
%     n = numel(theta);
%     [bint, bext] = orvik_calc(m, 1826.25 * ones(1, n), 6371.2 * ones(1, n), ...
%                               theta, zeros(1, n), -10, -5, 2);
%     disp([theta' * 180/pi, bint'])
%
%   See also ORVIK_INIT, ORVIK_CONTROL.

% This file holds the help text; the function itself is the plug-in
% orvik_calc.mex beside it (built into build/.../matlab/mex/ or, by
% build_with_mex, into matlab/mex/). It is kept apart from matlab/, so
% that running a script from matlab/ does not find it before the plug-in.
error('orvik_calc: the plug-in orvik_calc.mex is not built or not on the path');
