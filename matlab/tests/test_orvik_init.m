% Tests of the plug-in orvik_init (run with test('test_orvik_init.m')).

%!shared fx
%! fx = orvik_test_fixture();

%!test
%! % The argument checks, in their order: only the first failure is reported.
%! long = repmat('a', 1, 255);
%! cases = {
%!   {},                              'Three input parameters required.'
%!   {fx.main},                       'Three input parameters required.'
%!   {fx.main, fx.sm},                'Three input parameters required.'
%!   {fx.main, fx.sm, fx.gsm, 'x'},   'Three input parameters required.'
%!   {1, 2, 3, 4},                    'Three input parameters required.'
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
%! % The import form: an SHC or COF file or a bundled name, and the time whose
%! % interval's record the array holds; the internal field only (external 0).
%! src = getenv('ORVIK_SOURCE_DIR');
%! t = 9851; % 2026-12-21T00:00
%! m = orvik_init('igrf14', t);
%! assert(size(m), [1 56969]);
%! assert(orvik_same_bits(m, orvik_init(fullfile(src, 'data', 'IGRF14.shc'), t)));
%! [bi, be] = orvik_calc(m, t, 6371.2, 0.8, 0.3, -20, 5, 3);
%! assert(abs(bi(1) - 22838.42) < 0.01 && abs(bi(3) - 42224.53) < 0.01);
%! assert(be, [0 0 0]);
%! w = orvik_init('wmm2025', t);
%! bw = orvik_calc(w, t, 6371.2, 0.8, 0.3, 0, 0, 0);
%! assert(abs(bw(1) - 22833.16) < 0.01);
%! % Another interval of IGRF-14 is another record; max_degree keeps degrees.
%! assert(~orvik_same_bits(m, orvik_init('igrf14', 0)));
%! b6 = orvik_calc(orvik_init('igrf14', t, 6), t, 6371.2, 0.8, 0.3, 0, 0, 0);
%! assert(orvik_same_bits(b6, orvik_calc(orvik_control(m, 'DEGREE 1 6'), t, 6371.2, 0.8, 0.3, 0, 0, 0)));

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
%! delete(bad); rmdir(d);
%! orvik_expect_error('orvik_init', {'igrf14', 'x', 3}, 'Third parameter must be of type string.');
%! orvik_expect_error('orvik_init', {'igrf14', [1 2]}, ...
%!   'Second parameter (fday) must be a real double scalar.');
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
