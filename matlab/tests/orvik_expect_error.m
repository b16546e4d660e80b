function orvik_expect_error(name, args, msg, id)
% ORVIK_EXPECT_ERROR  Calls name(args{:}) and checks that it raises exactly
% the error text msg (Octave puts "name: " in front of a plug-in's text)
% and, when given, the identifier id.
  try
    feval(name, args{:});
  catch err
    if ~strcmp(err.message, msg) && ~strcmp(err.message, [name ': ' msg])
      error('orvik:test', '%s: expected error "%s", got "%s"', name, msg, err.message);
    end
    if nargin > 3 && ~isempty(id) && ~strcmp(err.identifier, id)
      error('orvik:test', '%s: expected identifier "%s", got "%s" (%s)', name, id, ...
            err.identifier, err.message);
    end
    return;
  end
  error('orvik:test', '%s: no error raised, expected "%s"', name, msg);
end
