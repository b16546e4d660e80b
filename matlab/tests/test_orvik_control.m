% Tests of the plug-in orvik_control (run with test('test_orvik_control.m')).

%!shared fx
%! fx = orvik_test_fixture();

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % The argument checks, in their order.
%! cases = {
%!   {},                          'Two input parameters required.'
%!   {m0},                        'Two input parameters required.'
%!   {m0, 'DEGREE 1 14', 1},      'Two input parameters required.'
%!   {'abc', 5, 6},               'Two input parameters required.'
%!   {'abc', 'DEGREE 1 14'},      'First parameter must be of type double.'
%!   {'abc', 5},                  'First parameter must be of type double.'
%!   {single(m0), 'DEGREE 1 14'}, 'First parameter must be of type double.'
%!   {int32(5), 'DEGREE 1 14'},   'First parameter must be of type double.'
%!   {{m0}, 'DEGREE 1 14'},       'First parameter must be of type double.'
%!   {m0, 5},                     'Second parameter must be of type string.'
%!   {m0, {'DEGREE 1 14'}},       'Second parameter must be of type string.'
%!   {m0(1:10), 5},               'Second parameter must be of type string.'
%! };
%! for k = 1:rows(cases)
%!   orvik_expect_error('orvik_control', cases{k, 1}, cases{k, 2});
%! end

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Only a real, non-sparse double array of 56969 elements holding a sound
%! % record is taken; nothing is written into a rejected array.
%! shape = {m0(1:56968), [m0 0], complex(m0, 1), sparse(m0), [], 5};
%! for k = 1:numel(shape)
%!   a = shape{k};
%!   orvik_expect_error('orvik_control', {a, 'DEGREE 1 14'}, ...
%!     'First parameter is not a model array: expected a real, non-sparse double array of 56969 elements (56968 k + 1 for an imported model of k time intervals) as returned by orvik_init.', ...
%!     'orvik:model:shape');
%! end
%! % Tampered records: degrees and control slots beyond what a load gives.
%! tampered = {
%!   orvik_test_poke(m0, 0, 121)    % CTRL_DEG_INT above 120
%!   orvik_test_poke(m0, 0, 41)     % CTRL_DEG_INT above deg_int
%!   orvik_test_poke(m0, 14, 500)   % CTRL_DEG_MAX
%!   orvik_test_poke(m0, 13, -5)    % CTRL_DEG_MIN
%!   orvik_test_poke(m0, 4, 7)      % CTRL_SM above 3
%!   orvik_test_poke(m0, 10, 2)     % CTRL_IMFBY above 1
%!   orvik_test_poke(m0, 34, 5000)  % deg_int
%!   zeros(1, 56969)                % not loaded at all
%! };
%! for k = 1:numel(tampered)
%!   a = tampered{k};
%!   saved = a; saved(1) = saved(1);   % a real copy
%!   try
%!     orvik_control(a, 'DEGREE 1 14');
%!     error('orvik:test', 'tampered case %d accepted', k);
%!   catch err
%!     assert(err.identifier, 'orvik:model:invalid');
%!     assert(strncmp(err.message, 'orvik_control: First parameter is not a valid model array (', 59), err.message);
%!   end
%!   assert(orvik_same_bits(a, saved));
%! end
%! % A column of 56969 elements is a model array too (only the count matters).
%! c = orvik_control(m0', 'DEGREE 1 14');
%! assert(size(c), [1 56969]);

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % In place: the caller's variable changes, and so does every copy that
%! % shares its data.
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! copy = m;
%! s.field = m;
%! orvik_control(m, 'DEGREE 1 14');
%! for a = {m, copy, s.field}
%!   slots = orvik_test_slots(a{1});
%!   assert(slots.control(14:15), [1 14]);
%! end
%! slots0 = orvik_test_slots(m0);
%! assert(slots0.control(14:15), [1 40]);
%! % The in-place form produces no value.
%! clear ans;
%! orvik_control(m, 'DEGREE RESET');
%! assert(~exist('ans', 'var'));
%! assert(orvik_same_bits(m, m0));

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % With an output: a changed copy, the input stays as it was.
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! m14 = orvik_control(m, 'DEGREE 1 14');
%! assert(orvik_same_bits(m, m0));
%! assert(size(m14), [1 56969]);
%! slots = orvik_test_slots(m14);
%! assert(slots.control(14:15), [1 14]);
%! % only the two slots differ
%! i14 = typecast(m14(1:8), 'int32');
%! i0 = typecast(m0(1:8), 'int32');
%! assert(isequal(i14([1:13 16]), i0([1:13 16])));
%! assert(orvik_same_bits(m14(9:end), m0(9:end)));
%! % More than one output is refused.
%! try
%!   [a, b] = orvik_control(m, 'DEGREE 1 14');
%!   error('orvik:test', 'two outputs accepted');
%! catch err
%!   assert(err.identifier, 'orvik:control:nargout');
%! end

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % DEGREE 1 14 through orvik_control changes a later orvik_calc, in both
%! % forms, to what the C entries give after the same command.
%! args = {fx.fday, fx.rad, fx.theta, fx.phi, fx.est, fx.ist, fx.imf_by};
%! [bint, bext] = orvik_calc(m0, args{:});
%! assert(orvik_same_bits(bint, fx.bint));
%! assert(orvik_same_bits(bext, fx.bext));
%! m14 = orvik_control(m0, 'DEGREE 1 14');
%! [bint, bext] = orvik_calc(m14, args{:});
%! assert(orvik_same_bits(bint, fx.bint14));
%! assert(orvik_same_bits(bext, fx.bext14));
%! assert(any(bint(:) ~= fx.bint(:)));
%! m = orvik_init(fx.main, fx.sm, fx.gsm);
%! orvik_control(m, 'DEGREE_1-14');
%! assert(orvik_same_bits(orvik_calc(m, args{:}), fx.bint14));

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % Commands the library does not understand, the empty one included, are
%! % reported on the console and change nothing.
%! cases = {'FOO', '', 'DEGREE 5', 'NOSM', 'VERBOSE YES'};
%! for k = 1:numel(cases)
%!   out = evalc('c = orvik_control(m0, cases{k});');
%!   assert(~isempty(strfind(out, ['Illegal command string ' cases{k} ' in orvik_control!'])), out);
%!   assert(orvik_same_bits(c, m0));
%! end
%! % A multi-row character array is taken column by column.
%! c = orvik_control(m0, reshape('DEGREE 1 4', 2, 5));
%! c2 = orvik_control(m0, 'DEGREE 1 4');
%! assert(orvik_same_bits(c, c2));

%!test
%! m0 = orvik_init(fx.main, fx.sm, fx.gsm);
%! % The external parts switch off and back on; VERBOSE reaches the
%! % evaluations, whose echo appears on the console.
%! args = {fx.fday(1), fx.rad(1), fx.theta(1), fx.phi(1), 0, 0, 0};
%! off = m0;
%! for cmd = {'NO SM', 'NO GSM', 'NO GSM_IND', 'NO IMFBY', 'NO GSM_IMFBY_IND', 'NO EST', 'NO IST'}
%!   off = orvik_control(off, cmd{1});
%! end
%! slots = orvik_test_slots(off);
%! assert(slots.control([5 7 8 9 10 11 12]), [0 0 0 0 0 0 0]);
%! assert(slots.control([6 13]), orvik_test_slots(m0).control([6 13]));
%! [~, bext_off] = orvik_calc(off, args{:});
%! [~, bext_on] = orvik_calc(m0, args{:});
%! assert(any(bext_off ~= bext_on));
%! back = off;
%! for cmd = {'RESET SM', 'RESET GSM', 'RESET GSM_IND', 'RESET IMFBY', 'RESET IMFBY_IND'}
%!   back = orvik_control(back, cmd{1});
%! end
%! back = orvik_control(orvik_control(back, 'NO EST'), 'NO IST');
%! expected = orvik_test_slots(m0).control;
%! expected([7 8]) = 0;
%! assert(orvik_test_slots(back).control, expected);
%! v = orvik_control(m0, 'VERBOSE ON');
%! assert(orvik_test_slots(v).verbose, 1);
%! out = evalc('[bi, be] = orvik_calc(v, args{:});');
%! assert(~isempty(strfind(out, 'fday:')));
%! assert(~isempty(strfind(out, 'SM extern:')));
%! assert(~isempty(strfind(out, 'IMFBy ind:')));
%! [bi0, be0] = orvik_calc(m0, args{:});
%! assert(orvik_same_bits(bi, bi0) && orvik_same_bits(be, be0));
%! out = evalc('orvik_calc(orvik_control(v, ''VERBOSE OFF''), args{:});');
%! assert(isempty(strfind(out, 'fday:')));

%!test
%! % The help file beside the plug-in describes both forms and warns.
%! text = help('orvik_control');
%! assert(~isempty(strfind(text, 'm2 = orvik_control(m, cmd)')));
%! assert(~isempty(strfind(text, 'also changes every copy')));

%!error <Two input parameters required\.> orvik_control (1)
%!error <First parameter must be of type double\.> orvik_control ('m', 'DEGREE 1 14')
%!error id=orvik:model:shape orvik_control (zeros (1, 10), 'DEGREE 1 14')
%!error id=orvik:model:invalid orvik_control (zeros (1, 56969), 'DEGREE 1 14')
