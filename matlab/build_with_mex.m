% BUILD_WITH_MEX  Build the plug-ins orvik_init, orvik_control and orvik_calc
% with MATLAB's mex command (a C++20 compiler such as g++ 12 is needed).
%
%   Run from MATLAB in this folder (matlab/ of the source tree):
%     build_with_mex
%   The plug-ins and their help files (from help/) end up in the folder mex/
%   below this one; add it to the path with addpath. The help files hold only
%   help text and sit beside the plug-ins, where a plug-in takes precedence
%   over the .m file of its name (in MATLAB and in Octave), so no folder that
%   holds a help file without its plug-in comes before them.
%
%   The plug-ins read complex inputs through the separate-complex API, so
%   they are built with -R2017b (mxGetPr gives the real parts).

here = fileparts(mfilename('fullpath'));
top = fullfile(here, '..');
out = fullfile(here, 'mex');
if ~exist(out, 'dir')
  mkdir(out);
end
lib_sources = [dir(fullfile(top, 'src', '*', '*.cpp'))];
lib_files = cellfun(@(d, n) fullfile(d, n), {lib_sources.folder}, {lib_sources.name}, ...
                    'UniformOutput', false);
% The version header is generated (scripts/version-header.sh), as CMake does.
gen = fullfile(top, 'build', 'include');
if system(sprintf('bash "%s" "%s"', fullfile(top, 'scripts', 'version-header.sh'), gen)) ~= 0
  error('orvik:build', 'cannot write orvik/version.h into %s', gen);
end
flags = {'-R2017b', ...
         ['-I' fullfile(top, 'include')], ['-I' gen], ['-I' fullfile(top, 'src')], ['-I' here], ...
         'CXXFLAGS=$CXXFLAGS -std=c++20 -ffp-contract=off', ...
         '-outdir', out};
plugins = {'orvik_init.cpp', 'orvik_init'; ...
           'orvik_cntr.cpp', 'orvik_control'; ...
           'orvik_calc.cpp', 'orvik_calc'};
for k = 1:size(plugins, 1)
  fprintf('building %s\n', plugins{k, 2});
  mex(flags{:}, '-output', plugins{k, 2}, fullfile(here, plugins{k, 1}), lib_files{:});
  copyfile(fullfile(here, 'help', [plugins{k, 2} '.m']), out);
end
fprintf('done: add %s to the path\n', out);
