% Tests of the plug-in orvik_calc (run with test('test_orvik_calc.m')).

%!shared fx, a3
%! fx = orvik_test_fixture();
%! % Three valid points with scalar drivers.
%! a3 = {fx.fday(1:3), fx.rad(1:3), fx.theta(1:3), fx.phi(1:3), -20, -10, 3};

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % The argument checks, in their order: only the first failure is reported.
%! t = fx.fday(1:3); r = fx.rad(1:3); th = fx.theta(1:3); p = fx.phi(1:3);
%! two = [1 2];
%! cases = {
%!   {m, t, r, th, p, 1, 1},                   'Eight input parameters required.'
%!   {m, t, r, th, p, 1, 1, 1, 1},             'Eight input parameters required.'
%!   {},                                       'Eight input parameters required.'
%!   {'m', t, r, th, p, 1, 1, 1},              'First parameter must be of type double.'
%!   {single(m), 'x', r, th, p, 1, 1, 1},      'First parameter must be of type double.'
%!   {m, 'x', r, th, p, 1, 1, 1},              'Second parameter must be of type double.'
%!   {m, int32(t), r, th, p, 1, 1, 1},         'Second parameter must be of type double.'
%!   {m, t, 'x', th, p, 1, 1, 1},              'Third parameter must be of type double.'
%!   {m, t, r(1:2), 'x', p, 1, 1, 1},          'Time and pos. var. must have same nr. of elements.'
%!   {m, t, [r 1], th, p, 1, 1, 1},            'Time and pos. var. must have same nr. of elements.'
%!   {m, t, r, 'x', p, 1, 1, 1},               'Forth parameter must be of double type.'
%!   {m, t, r, th(1:2), 'x', 1, 1, 1},         'Time and pos. var. must have same nr. of elements.'
%!   {m, t, r, th, 'x', 1, 1, 1},              'Fifth parameter must be of type double.'
%!   {m, t, r, th, p(1:2), 'x', 1, 1},         'Time and pos. var. must have same nr. of elements.'
%!   {m, t, r, th, p, 'x', 1, 1},              'Sixth parameter must be of type double.'
%!   {m, t, r, th, p, two, 'x', 1},            'Seventh parameter must be of type double.'
%!   {m, t, r, th, p, two, two, 'x'},          'Eight parameter must be of type double.'
%!   {m, t, r, th, p, two, two, two},          'Sixth par must be scalar or of same length then time par.'
%!   {m, t, r, th, p, [], 1, 1},               'Sixth par must be scalar or of same length then time par.'
%!   {m, t, r, th, p, 1, two, two},            'Seventh par must be scalar or of same length then time par.'
%!   {m, t, r, th, p, t, 1, two},              'Eighth par must be scalar or of same length then time par.'
%!   {m, [], [], [], [], two, 1, 1},           'Sixth par must be scalar or of same length then time par.'
%!   {m, 1, 1, 1, 1, [], 1, 1},                'Sixth par must be scalar or of same length then time par.'
%! };
%! for k = 1:rows(cases)
%!   orvik_expect_error('orvik_calc', cases{k, 1}, cases{k, 2});
%! end

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Checks of this plug-in beyond those: sparse inputs and model arrays
%! % that are not what orvik_init makes are refused.
%! names = {'Second', 'Third', 'Fourth', 'Fifth', 'Sixth', 'Seventh', 'Eighth'};
%! for k = 1:7
%!   args = a3;
%!   args{k} = sparse(args{k});
%!   orvik_expect_error('orvik_calc', [{m} args], [names{k} ' parameter must not be sparse.'], ...
%!                      'orvik:calc:sparse');
%! end
%! for bad = {m(1:100), complex(m, 0), sparse(m), [m 1]}
%!   orvik_expect_error('orvik_calc', [bad a3], ...
%!     'First parameter is not a model array: expected a real, non-sparse double array of 56969 elements (56968 k + 1 for an imported model of k time intervals) as returned by orvik_init.', ...
%!     'orvik:model:shape');
%! end
%! for bad = {orvik_test_poke(m, 0, 90), orvik_test_poke(m, 14, 121), orvik_test_poke(m, 9, 4), ...
%!            orvik_test_poke(m, 34, 130), zeros(1, 56969)}
%!   try
%!     orvik_calc(bad{1}, a3{:});
%!     error('orvik:test', 'tampered array accepted');
%!   catch err
%!     assert(err.identifier, 'orvik:model:invalid');
%!   end
%! end

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Output shapes for n = 0, 1 and 3, and for a 2 x 3 time input with a
%! % 1 x 6 radius input (points in storage order).
%! [bi, be] = orvik_calc(m, [], [], [], [], 1, 1, 1);
%! assert(size(bi), [4 0]); assert(size(be), [3 0]);
%! [bi, be] = orvik_calc(m, zeros(0, 3), zeros(3, 0), [], zeros(1, 0), [], [], []);
%! assert(size(bi), [4 0]); assert(size(be), [3 0]);
%! [bi, be] = orvik_calc(m, fx.fday(1), fx.rad(1), fx.theta(1), fx.phi(1), 1, 1, 1);
%! assert(size(bi), [1 4]); assert(size(be), [1 3]);
%! [bi, be] = orvik_calc(m, a3{:});
%! assert(size(bi), [4 3]); assert(size(be), [3 3]);
%! args6 = {fx.fday(1:6), fx.rad(1:6), fx.theta(1:6), fx.phi(1:6), fx.est(1:6), fx.ist(1:6), fx.imf_by(1:6)};
%! [bi6, be6] = orvik_calc(m, args6{:});
%! shaped = args6;
%! shaped{1} = reshape(shaped{1}, 2, 3);
%! shaped{3} = reshape(shaped{3}, 6, 1);
%! shaped{5} = reshape(shaped{5}, 3, 2);
%! [bi, be] = orvik_calc(m, shaped{:});
%! assert(size(bi), [4 6]); assert(size(be), [3 6]);
%! assert(orvik_same_bits(bi, bi6) && orvik_same_bits(be, be6));

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % The values are those of the C entries, point by point (vector drivers),
%! % and column k of an n-point call equals the one-point call for point k.
%! args = {fx.fday, fx.rad, fx.theta, fx.phi, fx.est, fx.ist, fx.imf_by};
%! [bi, be] = orvik_calc(m, args{:});
%! assert(orvik_same_bits(bi, fx.bint));
%! assert(orvik_same_bits(be, fx.bext));
%! for k = 1:fx.n
%!   [b1, e1] = orvik_calc(m, fx.fday(k), fx.rad(k), fx.theta(k), fx.phi(k), fx.est(k), fx.ist(k), fx.imf_by(k));
%!   assert(orvik_same_bits(b1, bi(:, k)'));
%!   assert(orvik_same_bits(e1, be(:, k)'));
%! end
%! assert(all(abs(bi(4, :) - sqrt(sum(bi(1:3, :).^2))) <= 1e-9 * bi(4, :)));

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Scalar drivers serve every point; vector drivers go element by element.
%! n = fx.n;
%! pos = {fx.fday, fx.rad, fx.theta, fx.phi};
%! drivers = {
%!   {-20, -10, 3}
%!   {fx.est, -10, 3}
%!   {-20, fx.ist, 3}
%!   {-20, -10, fx.imf_by}
%!   {fx.est', fx.ist, fx.imf_by'}
%! };
%! for d = 1:rows(drivers)
%!   dr = drivers{d};
%!   [bi, be] = orvik_calc(m, pos{:}, dr{:});
%!   for k = 1:n
%!     pick = @(v) v(min(k, numel(v)));
%!     [b1, e1] = orvik_calc(m, fx.fday(k), fx.rad(k), fx.theta(k), fx.phi(k), ...
%!                           pick(dr{1}), pick(dr{2}), pick(dr{3}));
%!     assert(orvik_same_bits(b1, bi(:, k)'), sprintf('driver set %d, point %d', d, k));
%!     assert(orvik_same_bits(e1, be(:, k)'), sprintf('driver set %d, point %d', d, k));
%!   end
%! end
%! % The drivers change the external part only.
%! [bi1, be1] = orvik_calc(m, pos{:}, -20, -10, 3);
%! [bi2, be2] = orvik_calc(m, pos{:}, 40, 10, -3);
%! assert(orvik_same_bits(bi1, bi2));
%! assert(any(be1(:) ~= be2(:)));

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % A complex input passes the checks and only its real part is used.
%! [bi, be] = orvik_calc(m, a3{:});
%! for k = 1:7
%!   args = a3;
%!   args{k} = complex(args{k}, 5 + args{k});
%!   [bc, ec] = orvik_calc(m, args{:});
%!   assert(orvik_same_bits(bc, bi) && orvik_same_bits(ec, be), sprintf('input %d', k + 1));
%! end

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % With one output or none only the first slot is written.
%! [bi, be] = orvik_calc(m, a3{:});
%! b = orvik_calc(m, a3{:});
%! assert(orvik_same_bits(b, bi));
%! orvik_calc(m, a3{:});
%! assert(orvik_same_bits(ans, bi));
%! c = cell(1, 1);
%! [c{:}] = orvik_calc(m, a3{:});
%! assert(orvik_same_bits(c{1}, bi));

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % The model array is only read: its bits, and those of every copy that
%! % shares its data, are the same after the calls.
%! mm = orvik_init(fx.main, fx.sm, fx.gsm);
%! shared_copy = mm;
%! s.model = mm;
%! saved = mm; saved(1) = saved(1);  % an unshared copy
%! orvik_calc(mm, a3{:});
%! [bi, be] = orvik_calc(mm, fx.fday, fx.rad, fx.theta, fx.phi, fx.est, fx.ist, fx.imf_by);
%! out = evalc('m14 = orvik_control(mm, ''DEGREE 150 200'');');   % empty range: no degree is summed
%! assert(~isempty(strfind(out, 'Max value in DEGREE 150 200 exeeds current limit of 40! Reset to default.')), out);
%! [bz, ez] = orvik_calc(m14, a3{:});
%! assert(all(bz(:) == 0));
%! assert(orvik_same_bits(mm, saved));
%! assert(orvik_same_bits(shared_copy, saved));
%! assert(orvik_same_bits(s.model, saved));

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Non-finite inputs are passed on; the call returns and Octave goes on.
%! [bi, be] = orvik_calc(m, [0 NaN], [6371.2 Inf], [1 1], [0 0], NaN, 0, 0);
%! assert(size(bi), [4 2]);
%! assert(all(isfinite(bi(:, 1))) && all(isnan(be(:, 1))));
%! assert(all(isnan(bi(:, 2))) && all(isnan(be(:, 2))));

%!test
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Positions outside the domain (a radius of 0 or below, a colatitude
%! % outside 0..pi) give NaN like non-finite ones; the ends of the domain
%! % (colatitude 0 and pi) are inside.
%! rad = [-6371.2 0 -0 6371.2 6371.2 6371.2 6371.2 6371.2];
%! theta = [1 1 1 -0.1 (pi + 1e-9) 4 0 pi];
%! n = numel(rad);
%! [bi, be] = orvik_calc(m, 1900 * ones(1, n), rad, theta, 0.5 * ones(1, n), -10, 2, 1);
%! assert(all(all(isnan(bi(:, 1:6)))) && all(all(isnan(be(:, 1:6)))));
%! assert(all(all(isfinite(bi(:, 7:8)))) && all(all(isfinite(be(:, 7:8)))));

%!test
%! % The help file beside the plug-in gives inputs with units and outputs.
%! text = help('orvik_calc');
%! assert(~isempty(strfind(text, '[bint, bext] = orvik_calc(m, fday, rad, theta, phi, est, ist, imf_by)')));
%! assert(~isempty(strfind(text, 'geocentric radii, km')));
%! assert(~isempty(strfind(text, 'Example:')));

%!error <Eight input parameters required\.> orvik_calc (1, 2, 3)
%!error <Forth parameter must be of double type\.> orvik_calc (1, 2, 3, 'x', 5, 6, 7, 8)
%!error id=orvik:model:invalid orvik_calc (zeros (1, 56969), 1, 1, 1, 1, 1, 1, 1)

%!test
%! % 20000 random points through the threaded batch path, to the bit as the
%! % C entries give them one by one; drivers as vectors and as scalars.
%! g = orvik_test_fixture('many');
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! [bi, be] = orvik_calc(m, g.fday, g.rad, g.theta, g.phi, g.est, g.ist, g.imf_by);
%! assert(orvik_same_bits(bi, g.bint) && orvik_same_bits(be, g.bext));
%! % Shapes do not matter, only storage order.
%! [bi2, be2] = orvik_calc(m, reshape(g.fday, 100, 200), g.rad', g.theta, g.phi, ...
%!                         g.est', g.ist, g.imf_by);
%! assert(orvik_same_bits(bi2, g.bint) && orvik_same_bits(be2, g.bext));
%! k = 1:500;
%! [~, be3] = orvik_calc(m, g.fday(k), g.rad(k), g.theta(k), g.phi(k), g.est(2), g.ist(k), g.imf_by(3));
%! for j = [1 250 500]
%!   [~, e1] = orvik_calc(m, g.fday(j), g.rad(j), g.theta(j), g.phi(j), g.est(2), g.ist(j), g.imf_by(3));
%!   assert(orvik_same_bits(be3(:, j)', e1));
%! end
