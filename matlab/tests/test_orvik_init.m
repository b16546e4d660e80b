% Tests of the plug-in orvik_init (run with test('test_orvik_init.m')).

%!shared fx
%! fx = orvik_test_fixture();

%!test
%! % The argument checks, in their order: only the first failure is reported.
%! long = repmat('a', 1, 255);
%! forms = ['orvik_init(main_file, sm_file, gsm_file) loads a three-file model; ' ...
%!          'orvik_init(file_or_name [, fday [, max_degree]]) imports an SHC or COF file ' ...
%!          'or a bundled model (''igrf14'', ''wmm2025'')'];
%! nargs = ['Three input parameters required. Accepted forms: ' forms '.'];
%! cases = {
%!   {},                              nargs
%!   {fx.main, fx.sm},                nargs
%!   {fx.main, fx.sm, fx.gsm, 'x'},   nargs
%!   {1, 2, 3, 4},                    nargs
%!   % One argument is the import form: a main file of a three-file model is
%!   % not one, and the message names both forms.
%!   {fx.main},                       [fx.main ':2: not an SHC or COF model file: expected the SHC header ''nmin nmax N order steps t_first t_last'' or the COF header ''epoch name date'', found ''Epoch:'' (the accepted forms: ' forms ')']
%!   {1, fx.sm, 3},                   'First parameter must be of type string.'
%!   {1, 2, 3},                       'First parameter must be of type string.'
%!   {{fx.main}, fx.sm, fx.gsm},      'First parameter must be of type string.'
%!   {fx.main, 2, fx.gsm},            'Second parameter must be of type string.'
%!   {long, 2, fx.gsm},               'Second parameter must be of type string.'
%!   {fx.main, fx.sm, 3},             'Third parameter must be of type string.'
%!   {long, long, 3},                 'Third parameter must be of type string.'
%!   % Long names are no longer cut: they reach the loader whole.
%!   {long, fx.sm, fx.gsm},           ['file ' long ' could not be opened']
%!   {long, long, long},              ['file ' long ' could not be opened']
%!   {fx.main, long, fx.gsm},         ['file ' long ' could not be opened']
%!   {fx.main, long, long},           ['file ' long ' could not be opened']
%!   {fx.main, fx.sm, long},          ['file ' long ' could not be opened']
%! };
%! for k = 1:rows(cases)
%!   orvik_expect_error('orvik_init', cases{k, 1}, cases{k, 2});
%! end

%!test
%! % The array holds the loaded record byte for byte, plus one spare element.
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! assert(size(m), [1 56969]);
%! assert(isa(m, 'double') && isreal(m) && ~issparse(m));
%! assert(orvik_same_bits(m(1:56968), orvik_test_fixture('record')));
%! assert(orvik_same_bits(m(56969), 0));
%! % A second load gives the same array.
%! assert(orvik_same_bits(orvik_init(fx.main, fx.sm, fx.gsm), m));

%!test
%! % Without an output the array still comes back (as ans).
%! orvik_init(fx.main, fx.sm, fx.gsm);
%! assert(size(ans), [1 56969]);
%! assert(orvik_same_bits(ans(1:56968), orvik_test_fixture('record')));

%!test
%! % Names of any length are accepted in every position (254, 255, 300 and
%! % 1000 characters: no fixed buffer).
%! old = cd(fx.dir);
%! unwind_protect
%!   name = @(file, len) ['.' repmat('/', 1, len - 1 - numel(file)) file];
%!   for len = [254 255 300 1000]
%!     main = name('model.cof', len);
%!     sm = name('sm2geo_coeff', len);
%!     gsm = name('gsm2geo_coeff', len);
%!     assert(numel(main), len); assert(numel(sm), len); assert(numel(gsm), len);
%!     m = orvik_init(main, sm, gsm);
%!     assert(orvik_same_bits(m(1:56968), orvik_test_fixture('record')));
%!   end
%! unwind_protect_cleanup
%!   cd(old);
%! end_unwind_protect

%!test
%! % A failed load raises an error carrying the loader's status and message;
%! % Octave keeps running and the next load works.
%! missing = fullfile(fx.dir, 'no_such_file.cof');
%! d = fx.dir;
%! cases = {
%!   {missing, fx.sm, fx.gsm},                       'orvik:load:38', ['file ' missing ' could not be opened']
%!   {fullfile(d, 'bad_degree.cof'), fx.sm, fx.gsm}, 'orvik:load:33', 'To use this model increase the parameter MAX_0_DEG from 120 to 121'
%!   {fullfile(d, 'bad_epoch.cof'), fx.sm, fx.gsm},  'orvik:load:32', ''
%!   {fullfile(d, 'bad_code.cof'), fx.sm, fx.gsm},   'orvik:load:39', ''
%!   {fx.main, missing, fx.gsm},                     'orvik:load:21', ''
%!   {fx.main, fx.sm, missing},                      'orvik:load:11', ''
%!   {fx.main, fx.main, fx.gsm},                     '',              ''
%!   {fx.main, fx.sm, fx.main},                      '',              ''
%! };
%! for k = 1:rows(cases)
%!   try
%!     orvik_init(cases{k, 1}{:});
%!     error('orvik:test', 'case %d: no error', k);
%!   catch err
%!     if isempty(cases{k, 2})
%!       assert(strncmp(err.identifier, 'orvik:load:', 11), err.identifier);
%!     else
%!       assert(err.identifier, cases{k, 2});
%!     end
%!     msg = regexprep(err.message, '^orvik_init: ', '');
%!     assert(~isempty(msg));
%!     if ~isempty(cases{k, 3})
%!       assert(msg, cases{k, 3});
%!     end
%!   end
%!   m = orvik_init(fx.main, fx.sm, fx.gsm);
%!   assert(orvik_same_bits(m(1:56968), orvik_test_fixture('record')));
%! end

%!test
%! % The help file beside the plug-in describes it.
%! text = help('orvik_init');
%! assert(~isempty(strfind(text, 'm = orvik_init(main_file, sm_file, gsm_file)')));
%! assert(~isempty(strfind(text, 'orvik:load:38')));

%!error <Three input parameters required\.> orvik_init ()
%!error <First parameter must be of type string\.> orvik_init (1, 2, 3)
%!error id=orvik:load:38 orvik_init ('/nonexistent/orvik.cof', 'a', 'b')

%!test
%! % The import form: an SHC or COF file or a bundled name; the array carries
%! % every time interval (one record each), the internal field only.
%! src = getenv('ORVIK_SOURCE_DIR');
%! t = 9851; % 2026-12-21T00:00
%! m = orvik_init('igrf14');
%! assert(size(m), [1 56968 * 26 + 1]);
%! assert(orvik_same_bits(m, orvik_init(fullfile(src, 'data', 'IGRF14.shc'))));
%! % fday is accepted (existing calls) and changes nothing.
%! assert(orvik_same_bits(m, orvik_init('igrf14', t)));
%! assert(orvik_same_bits(m, orvik_init('igrf14', -18262.5)));
%! assert(orvik_same_bits(m, orvik_init('igrf14', [], 0)));
%! [bi, be] = orvik_calc(m, t, 6371.2, 0.8, 0.3, -20, 5, 3);
%! assert(abs(bi(1) - 22838.42) < 0.01 && abs(bi(3) - 42224.53) < 0.01);
%! assert(be, [0 0 0]);
%! w = orvik_init('wmm2025', t);
%! assert(size(w), [1 56969]);
%! bw = orvik_calc(w, t, 6371.2, 0.8, 0.3, 0, 0, 0);
%! assert(abs(bw(1) - 22833.16) < 0.01);
%! % max_degree keeps degrees, as DEGREE does on every interval.
%! t1950 = -18262.5;
%! m6 = orvik_init('igrf14', [], 6);
%! for tt = [t t1950]
%!   b6 = orvik_calc(m6, tt, 6371.2, 0.8, 0.3, 0, 0, 0);
%!   assert(orvik_same_bits(b6, orvik_calc(orvik_control(m, 'DEGREE 1 6'), tt, 6371.2, 0.8, 0.3, 0, 0, 0)));
%! end

%!test
%! % Every interval gives the field of the C++ API to the bit: at the epochs,
%! % inside each interval, before the first epoch and after the last, in one
%! % call with the times mixed and point by point; after DEGREE 1 5 as well.
%! g = orvik_test_fixture('igrf14');
%! m = orvik_init('igrf14');
%! n = numel(g.fday);
%! perm = [n:-2:1, 1:2:n - 1];   % intervals out of order, so that points are gathered
%! perm = perm(1:n);
%! bi = orvik_calc(m, g.fday(perm), g.rad(perm), g.theta(perm), g.phi(perm), 0, 0, 0);
%! assert(orvik_same_bits(bi, g.bint(:, perm)));
%! [bi, be] = orvik_calc(m, g.fday, g.rad, g.theta, g.phi, -20, 5, 3);
%! assert(orvik_same_bits(bi, g.bint));
%! assert(orvik_same_bits(be, zeros(3, n)));
%! for k = 1:n
%!   assert(orvik_same_bits(orvik_calc(m, g.fday(k), g.rad(k), g.theta(k), g.phi(k), 0, 0, 0), g.bint(:, k)'));
%! end
%! m5 = orvik_control(m, 'DEGREE 1 5');
%! assert(orvik_same_bits(orvik_calc(m5, g.fday, g.rad, g.theta, g.phi, 0, 0, 0), g.bint5));
%! orvik_control(m, 'DEGREE 1 5');   % in place, every record
%! assert(orvik_same_bits(m, m5));
%! assert(orvik_same_bits(orvik_calc(m, g.fday, g.rad, g.theta, g.phi, 0, 0, 0), g.bint5));
%! % 1950 (the case that was wrong with one record of 2026): Z is 1950's.
%! z1950 = orvik_calc(orvik_init('igrf14'), -18262.5, 6371.2, 0.8, 0.3, 0, 0, 0)(3);
%! z2026 = orvik_calc(orvik_init('igrf14'), 9851, 6371.2, 0.8, 0.3, 0, 0, 0)(3);
%! assert(abs(z1950 - z2026) > 1000);

%!test
%! % An array of several records is checked like one: its shape, its records'
%! % epochs in increasing order, each record sound.
%! m = orvik_init('igrf14');
%! rec = 56968;
%! shape = 'First parameter is not a model array: expected a real, non-sparse double array of 56969 elements (56968 k + 1 for an imported model of k time intervals) as returned by orvik_init.';
%! for bad = {m(1:end - 1), [m 0], m(1:2 * rec), zeros(1, 257 * rec + 1)}
%!   orvik_expect_error('orvik_calc', [bad {1, 6371.2, 1, 1, 0, 0, 0}], shape, 'orvik:model:shape');
%!   orvik_expect_error('orvik_control', [bad {'DEGREE 1 5'}], shape, 'orvik:model:shape');
%! end
%! swapped = m;
%! swapped(rec + 1:2 * rec) = m(2 * rec + 1:3 * rec);
%! swapped(2 * rec + 1:3 * rec) = m(rec + 1:2 * rec);
%! msg = 'First parameter is not a valid model array (the epochs of records 2 and 3 do not increase); create it with orvik_init.';
%! orvik_expect_error('orvik_calc', {swapped, 1, 6371.2, 1, 1, 0, 0, 0}, msg, 'orvik:model:invalid');
%! orvik_expect_error('orvik_control', {swapped, 'DEGREE 1 5'}, msg, 'orvik:model:invalid');
%! tampered = m;   % deg_int of record 4 (int position 34 of its record)
%! at = 3 * rec + (1:18);
%! ints = typecast(m(at), 'int32'); ints(35) = int32(5000);
%! tampered(at) = typecast(ints, 'double');
%! try
%!   orvik_control(tampered, 'DEGREE 1 5');
%!   error('orvik:test', 'tampered record accepted');
%! catch err
%!   assert(err.identifier, 'orvik:model:invalid');
%!   assert(strncmp(err.message, 'orvik_control: First parameter is not a valid model array (record 4 of 26: ', 75), err.message);
%! end

%!test
%! % Errors of the import form.
%! t = 9851;
%! d = tempname(); mkdir(d);
%! bad = fullfile(d, 'bad.shc');
%! f = fopen(bad, 'w'); fprintf(f, '1 2 2 3 1 2000.0 2005.0\n'); fclose(f);
%! orvik_expect_error('orvik_init', {bad, t}, ...
%!   [bad ':1: spline order 3 with N = 2 epochs and step 1: 2 breaks need 3 B-spline ' ...
%!    'coefficients, more than the 2 epochs that determine them (expected step >= order - 1, ' ...
%!    'as in ''nmin nmax N 3 2'')'], ...
%!   'orvik:load:40');
%! % A model whose time dependence the records cannot hold (a quadratic
%! % B-spline, breaks every second epoch) is refused, never held as one time.
%! quad = fullfile(d, 'quadratic.shc');
%! f = fopen(quad, 'w');
%! fprintf(f, '1 1 5 3 2 2000.0 2020.0\n2000.0 2005.0 2010.0 2015.0 2020.0\n');
%! fprintf(f, '1 0 -29000 -29010 -29030 -29060 -29100\n1 1 -1500 -1510 -1515 -1530 -1550\n');
%! fprintf(f, '1 -1 4800 4790 4770 4740 4700\n'); fclose(f);
%! for args = {{quad}, {quad, t}}
%!   try
%!     orvik_init(args{1}{:});
%!     error('orvik:test', 'no error');
%!   catch err
%!     assert(err.identifier, 'orvik:load:40');
%!     assert(strncmp(err.message, ['orvik_init: ' quad ':'], numel(quad) + 13), err.message);
%!   end
%! end
%! delete(bad); delete(quad); rmdir(d);
%! orvik_expect_error('orvik_init', {'igrf14', 'x', 3}, 'Third parameter must be of type string.');
%! orvik_expect_error('orvik_init', {'igrf14', [1 2]}, ...
%!   'Second parameter (fday) must be a real double scalar or [].');
%! orvik_expect_error('orvik_init', {'igrf14', t, 121}, ...
%!   'Third parameter (max_degree) must be an integer from 0 to 120.');
%! orvik_expect_error('orvik_init', {1, t}, 'First parameter must be of type string.');
%! try
%!   orvik_init('no-such-model', t);
%!   error('orvik:test', 'no error');
%! catch err
%!   assert(err.identifier, 'orvik:load:38');
%!   assert(~isempty(strfind(err.message, 'no-such-model')));
%! end
%! % A name near a bundled one: the names there are and the nearest.
%! try
%!   orvik_init('IGRF-14');
%!   error('orvik:test', 'no error');
%! catch err
%!   assert(err.identifier, 'orvik:load:38');
%!   assert(~isempty(strfind(err.message, 'no model named ''IGRF-14'' (did you mean ''igrf14''?)')), err.message);
%!   assert(~isempty(strfind(err.message, 'the models available by name: example, igrf14, wmm2025')), err.message);
%! end
