function ok = orvik_same_bits(a, b)
% ORVIK_SAME_BITS  True when a and b have the same size and the same bits in
% every element (NaN payloads and signed zeros included).
  ok = isequal(size(a), size(b)) && isa(a, 'double') && isa(b, 'double') && ...
       isequal(typecast(real(a(:)), 'uint64'), typecast(real(b(:)), 'uint64'));
end
