function m = orvik_test_poke(m, index, value)
% ORVIK_TEST_POKE  A copy of model array m with the int field at zero-based
% int position index set to value (control slot k is position k, the
% default slots are 15..29, verbose 30, deg_int 34).
  ints = typecast(m(1:18), 'int32');
  ints(index + 1) = int32(value);
  m(1:18) = typecast(ints, 'double');
end
