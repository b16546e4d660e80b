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

%!test
%! % As a user runs it from the top of the source tree: run() changes into
%! % matlab/ (which holds no file named like a plug-in) and back.
%! top = getenv('ORVIK_SOURCE_DIR');
%! here = pwd();
%! unwind_protect
%!   cd(top);
%!   make_plot = false;
%!   out = evalc('run(''matlab/orvik_example.m'')');
%!   assert(strcmp(pwd(), top));
%! unwind_protect_cleanup
%!   cd(here);
%! end_unwind_protect
%! assert(~isempty(strfind(out, 'Field along the Greenwich meridian')));
%! assert(~isempty(strfind(out, 'degrees 1..5 only')));
%! % The copy sums degrees 1..5 only: same table rows, other F; the model
%! % array itself keeps its full range.
%! assert(size(table5), [18 4]);
%! assert(isequal(table5(:, 2), bint(4, :)'));
%! assert(all(abs(table5(:, 4)) > 1) && all(abs(table5(:, 4)) < 5000));
%! b = orvik_calc(model, fday, rad, theta, phi, est, ist, imf_by);
%! assert(isequal(b, bint));
%! % No help file that shadows a plug-in lies beside the example.
%! for name = {'orvik_init', 'orvik_control', 'orvik_calc'}
%!   assert(~exist(fullfile(top, 'matlab', [name{1} '.m']), 'file'));
%! end
