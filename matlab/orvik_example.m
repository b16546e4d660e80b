% ORVIK_EXAMPLE  The field of the bundled example model along a meridian.
%
%   Loads the example model D/orvik-3.1.cof with its rotation files, computes
%   the internal and the external field at the Earth's reference radius along
%   the Greenwich meridian at 2010-01-01T00:00 UT, and prints a table. Then it
%   makes a copy of the model that sums the internal degrees 1..5 only
%   (orvik_control) and prints the internal F of both side by side. When a
%   graphics toolkit is available it also saves the plot orvik_example.png in
%   the current folder.
%
%   From the top of the source tree, after building (docs/matlab.md):
%     addpath(fullfile(pwd, 'build', 'release', 'matlab', 'mex'))
%     run('matlab/orvik_example.m')
%
%   Variables that may be set before running the script:
%     model_dir   folder of the three model files (default: D/ of the source
%                 tree, beside the folder of this script)
%     make_plot   false to skip the plot

if ~exist('model_dir', 'var')
  model_dir = fullfile(fileparts(mfilename('fullpath')), '..', 'D');
end
if ~exist('make_plot', 'var')
  make_plot = exist('OCTAVE_VERSION', 'builtin') == 0 || ~isempty(available_graphics_toolkits());
end

model = orvik_init(fullfile(model_dir, 'orvik-3.1.cof'), ...
                   fullfile(model_dir, 'sm2geo_coeff'), ...
                   fullfile(model_dir, 'gsm2geo_coeff'));

colat_deg = 5:10:175;                 % geocentric colatitude, degrees
n = numel(colat_deg);
fday = 3652.5 * ones(1, n);           % 2010-01-01T00:00 UT, days from 2000.0
rad = 6371.2 * ones(1, n);            % km
theta = colat_deg * pi / 180;         % radians
phi = zeros(1, n);                    % Greenwich meridian
est = -10; ist = -5; imf_by = 2;      % nT, the same for every point

[bint, bext] = orvik_calc(model, fday, rad, theta, phi, est, ist, imf_by);

table = [90 - colat_deg; bint; bext]';
fprintf('Field along the Greenwich meridian, r = 6371.2 km, 2010-01-01T00:00 UT\n');
fprintf('Est = %g nT, Ist = %g nT, IMF-By = %g nT\n', est, ist, imf_by);
fprintf('%6s %10s %10s %10s %10s %9s %9s %9s\n', 'lat', 'X int', 'Y int', 'Z int', ...
        'F int', 'X ext', 'Y ext', 'Z ext');
fprintf('%6.1f %10.1f %10.1f %10.1f %10.1f %9.2f %9.2f %9.2f\n', table');

% The control plug-in: a changed copy of the model that sums degrees 1..5
% (the model array `model` keeps its full range).
model5 = orvik_control(model, 'DEGREE 1 5');
bint5 = orvik_calc(model5, fday, rad, theta, phi, est, ist, imf_by);
table5 = [90 - colat_deg; bint(4, :); bint5(4, :); bint(4, :) - bint5(4, :)]';
fprintf('\nInternal F, all degrees and degrees 1..5 only (orvik_control(model, ''DEGREE 1 5''))\n');
fprintf('%6s %10s %10s %10s\n', 'lat', 'F all', 'F 1..5', 'all - 1..5');
fprintf('%6.1f %10.1f %10.1f %10.1f\n', table5');

if make_plot
  fig = figure('visible', 'off');
  plot(90 - colat_deg, bint(1:3, :)', '-', 90 - colat_deg, 100 * bext', '--');
  xlabel('geocentric latitude (deg)');
  ylabel('nT');
  legend('X int', 'Y int', 'Z int', '100 X ext', '100 Y ext', '100 Z ext', 'location', 'best');
  title('orvik example model along the Greenwich meridian, 2010-01-01');
  print(fig, 'orvik_example.png', '-dpng');
  close(fig);
  fprintf('plot saved as orvik_example.png\n');
end
