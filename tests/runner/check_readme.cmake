# The README shows examples/demo.events and what it prints, word for word.
file(READ ${ROOT}/README.md readme)
foreach(part examples/demo.events examples/demo.expected)
  file(READ ${ROOT}/${part} text)
  string(FIND "${readme}" "```\n${text}```" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md no longer shows ${part} as it is")
  endif()
endforeach()
