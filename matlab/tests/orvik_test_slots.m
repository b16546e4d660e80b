function s = orvik_test_slots(m)
% ORVIK_TEST_SLOTS  The leading int fields of the record in a model array:
% s.control and s.default_control (15 slots each, slot k at index k+1),
% s.verbose and s.deg_int.
  ints = typecast(m(1:18), 'int32');
  s.control = double(ints(1:15));
  s.default_control = double(ints(16:30));
  s.verbose = double(ints(31));
  s.deg_int = double(ints(35));
end
