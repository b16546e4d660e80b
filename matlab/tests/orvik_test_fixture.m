function fx = orvik_test_fixture(what)
% ORVIK_TEST_FIXTURE  Paths of the test models and the values the C entries
% give for them, as written by the program orvik_mex_fixture into the folder
% named by the environment variable ORVIK_MEX_FIXTURE.
% orvik_test_fixture('record') gives the loaded record (1 x 56968 doubles),
% orvik_test_fixture('many') 20000 random points and their values (as
% loaded: fields fday .. imf_by, bint, bext), orvik_test_fixture('igrf14')
% points in every interval of the bundled IGRF-14 and the internal field the
% C++ API gives there (fields fday .. phi, bint, bint5 for degrees 1..5).
  d = getenv('ORVIK_MEX_FIXTURE');
  if isempty(d)
    error('orvik:test', 'ORVIK_MEX_FIXTURE is not set (run the tests through ctest)');
  end
  if nargin > 0 && strcmp(what, 'record')
    fx = read_doubles(fullfile(d, 'record.bin'))';
    return;
  end
  if nargin > 0 && strcmp(what, 'igrf14')
    g = read_doubles(fullfile(d, 'golden_igrf14.bin'));
    n = g(1);
    names = {'fday', 'rad', 'theta', 'phi'};
    for k = 1:numel(names)
      fx.(names{k}) = g(1 + (k - 1) * n + (1:n))';
    end
    pos = 2 + 4 * n;
    fx.bint = reshape(g(pos:pos + 4 * n - 1), 4, n); pos = pos + 4 * n;
    fx.bint5 = reshape(g(pos:pos + 4 * n - 1), 4, n); pos = pos + 4 * n;
    if pos - 1 ~= numel(g)
      error('orvik:test', 'golden_igrf14.bin has %d values, expected %d', numel(g), pos - 1);
    end
    return;
  end
  if nargin > 0 && strcmp(what, 'many')
    g = read_doubles(fullfile(d, 'golden_many.bin'));
    fx = points(g, 1);
    return;
  end
  fx.dir = d;
  fx.main = fullfile(d, 'model.cof');
  fx.sm = fullfile(d, 'sm2geo_coeff');
  fx.gsm = fullfile(d, 'gsm2geo_coeff');
  g = read_doubles(fullfile(d, 'golden.bin'));
  [fx, pos] = points(g, 0, fx);
  n = fx.n;
  fx.bint14 = reshape(g(pos:pos + 4 * n - 1), 4, n); pos = pos + 4 * n;
  fx.bext14 = reshape(g(pos:pos + 3 * n - 1), 3, n); pos = pos + 3 * n;
  if pos - 1 ~= numel(g)
    error('orvik:test', 'golden.bin has %d values, expected %d', numel(g), pos - 1);
  end
end

% The points and values of a golden file from its start: n, the seven
% inputs, internal 4 x n, external 3 x n. With `whole`, nothing may follow.
function [fx, pos] = points(g, whole, fx)
  n = g(1);
  pos = 2;
  names = {'fday', 'rad', 'theta', 'phi', 'est', 'ist', 'imf_by'};
  for k = 1:numel(names)
    fx.(names{k}) = g(pos:pos + n - 1)';
    pos = pos + n;
  end
  fx.n = n;
  fx.bint = reshape(g(pos:pos + 4 * n - 1), 4, n); pos = pos + 4 * n;
  fx.bext = reshape(g(pos:pos + 3 * n - 1), 3, n); pos = pos + 3 * n;
  if whole && pos - 1 ~= numel(g)
    error('orvik:test', 'golden file has %d values, expected %d', numel(g), pos - 1);
  end
end

function v = read_doubles(file)
  fid = fopen(file, 'r');
  if fid < 0
    error('orvik:test', 'cannot open %s', file);
  end
  v = fread(fid, inf, 'double');
  fclose(fid);
end
