% Runs the example script on the bundled model, without the plot.

%!test
%! make_plot = false;
%! out = evalc('orvik_example');
%! assert(~isempty(strfind(out, 'Field along the Greenwich meridian')));
%! assert(size(table), [18 8]);
%! assert(all(isfinite(table(:))));
%! % Internal field of an Earth-like model: 20000..70000 nT everywhere,
%! % stronger near the poles than at the equator.
%! f = table(:, 5);
%! assert(all(f > 20000 & f < 70000));
%! assert(f(1) > f(9) && f(end) > f(9));
%! % A single-point call gives the same row.
%! [b1, e1] = orvik_calc(model, 3652.5, 6371.2, 5 * pi / 180, 0, -10, -5, 2);
%! assert(isequal(table(1, 2:5), b1) && isequal(table(1, 6:8), e1));
