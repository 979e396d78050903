# The README states the number of the library's exports, the one place the
# documents give it: it must be the number of names in src/exports.txt.
#   EXPORTS src/exports.txt, README README.md
file(STRINGS ${EXPORTS} names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
list(LENGTH names count)
set(words one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen
  seventeen eighteen nineteen twenty)
if(count LESS 1 OR count GREATER 20)
  message(FATAL_ERROR "${EXPORTS} holds ${count} names, beyond the words this check knows")
endif()
math(EXPR index "${count} - 1")
list(GET words ${index} word)
file(READ ${README} text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")
if(NOT text MATCHES "with ${word} C-linkage exports")
  message(FATAL_ERROR "${README} does not say 'with ${word} C-linkage exports' (${EXPORTS} holds ${count})")
endif()
