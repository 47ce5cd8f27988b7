-- A file run by "Run Source File": breakpoints by path.
local bonus = 2

function score(n)
  local total = n * bonus

  return total
end
