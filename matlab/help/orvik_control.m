% ORVIK_CONTROL  Apply a control command to a model array.
%
%   orvik_control(m, cmd)        changes m in place, returns nothing
%   m2 = orvik_control(m, cmd)   returns a changed copy, m is left untouched
%
%   Inputs:
%     m    model array from orvik_init
%     cmd  one command (character array), for example
%            'DEGREE 1 14'   sum the internal field over degrees 1 to 14
%            'DEGREE RESET'  back to the full degree range
%            'NO GSM'        switch the static GSM part off ('NO SM',
%                            'NO EST', 'NO IST', 'NO IMFBY', 'NO GSM_IND',
%                            'NO GSM_IMFBY_IND', 'NO EST_FAC')
%            'RESET GSM'     that part back to its loaded default
%            'VERBOSE ON'    echo inputs and parts of every evaluation
%            'VERBOSE OFF'
%          An unknown command is reported on the console and changes nothing.
%
%   WARNING: the in-place form writes into the data of m. MATLAB and Octave
%   share data between copies of an array, so it also changes every copy
%   made before the call (m2 = m, a struct field holding m, ...). Use the
%   form with an output, m = orvik_control(m, cmd), to change one variable
%   only.
%
%   Example:
%     m = orvik_init('D/orvik-3.1.cof', 'D/sm2geo_coeff', 'D/gsm2geo_coeff');
%     m14 = orvik_control(m, 'DEGREE 1 14');   % m keeps the full range
%     bint = orvik_calc(m14, 1826.25, 6371.2, pi/2, 0, 0, 0, 0)
%
%   See also ORVIK_INIT, ORVIK_CALC.

% This file holds the help text; the function itself is the plug-in
% orvik_control.mex beside it (built into build/.../matlab/mex/ or, by
% build_with_mex, into matlab/mex/). It is kept apart from matlab/, so
% that running a script from matlab/ does not find it before the plug-in.
error('orvik_control: the plug-in orvik_control.mex is not built or not on the path');
