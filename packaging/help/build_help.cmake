# Builds the help file, zelk.chm, in OUT from the project's own pages:
#   cmake -DSOURCE=ROOT -DOUT=DIR -DHOME=README.txt -DTITLE=TEXT
#         -DPANDOC=pandoc -DCHMCMD=chmcmd -P build_help.cmake
# HOME (the archive's README.txt) is the first page; then the README's
# sections on event sheets, for authors and on debugging, taken from it as they stand, and
# the pages of docs/: the reference, the Lua side, values and behaviours.
# Each page goes through pandoc with topics.lua, which anchors every topic and
# lists it for the contents and the index; chmcmd compiles the lot.
cmake_minimum_required(VERSION 3.20)
foreach(var SOURCE OUT HOME TITLE PANDOC CHMCMD)
  if(NOT ${var})
    message(FATAL_ERROR "build_help.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/pages)

# The README's section under "## HEADING", down to the next such heading, as a
# page of its own with HEADING as its title.
function(readme_section heading page)
  file(READ ${SOURCE}/README.md readme)
  string(FIND "${readme}" "\n## ${heading}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no section \"## ${heading}\" for the help file")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${readme}" ${start} -1 rest)
  string(LENGTH "## ${heading}\n" skip)
  string(SUBSTRING "${rest}" ${skip} -1 body)
  string(FIND "${body}" "\n## " end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${body}" 0 ${end} body)
  endif()
  file(WRITE ${OUT}/pages/${page}.md "# ${heading}\n${body}\n")
endfunction()

readme_section("Event sheets" sheets)
readme_section("For authors" authors)
readme_section("Debugging in your editor" debugging)
configure_file(${HOME} ${OUT}/pages/index.md COPYONLY)
foreach(page reference lua-api values behaviours)
  configure_file(${SOURCE}/docs/${page}.md ${OUT}/pages/${page}.md COPYONLY)
endforeach()

# In the order of the table of contents.
set(pages index sheets reference lua-api values behaviours authors debugging)
set(toc "")
set(index "")
foreach(page IN LISTS pages)
  execute_process(
    COMMAND ${PANDOC} --from gfm --to html4 --standalone
            --lua-filter ${CMAKE_CURRENT_LIST_DIR}/topics.lua
            --metadata zelk-page=${page}.html --metadata zelk-topics=${OUT}/pages/${page}.topics
            --output ${OUT}/${page}.html ${OUT}/pages/${page}.md
    RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR errors)
    message(FATAL_ERROR "pandoc failed on ${page}.md:\n${errors}")
  endif()
  file(STRINGS ${OUT}/pages/${page}.topics topics ENCODING UTF-8)
  foreach(topic IN LISTS topics)
    if(topic MATCHES "^toc\t")
      list(APPEND toc "${topic}")
    else()
      list(APPEND index "${topic}")
    endif()
  endforeach()
endforeach()

function(escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(sitemap_item name local out)
  escape("${name}" name)
  escape("${local}" local)
  set(${out} "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"${name}\"><param name=\"Local\" value=\"${local}\"></OBJECT>\n" PARENT_SCOPE)
endfunction()

set(sitemap_head "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML>\n<HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></HEAD>\n<BODY>\n")

# Contents: the headings, nested by level.
set(hhc "${sitemap_head}")
set(depth 0)
foreach(topic IN LISTS toc)
  string(REPLACE "\t" ";" fields "${topic}")
  list(GET fields 1 level)
  list(GET fields 2 title)
  list(GET fields 3 local)
  while(depth LESS level)
    string(APPEND hhc "<UL>\n")
    math(EXPR depth "${depth} + 1")
  endwhile()
  while(depth GREATER level)
    string(APPEND hhc "</UL>\n")
    math(EXPR depth "${depth} - 1")
  endwhile()
  sitemap_item("${title}" "${local}" item)
  string(APPEND hhc "${item}")
endforeach()
while(depth GREATER 0)
  string(APPEND hhc "</UL>\n")
  math(EXPR depth "${depth} - 1")
endwhile()
string(APPEND hhc "</BODY>\n</HTML>\n")
file(WRITE ${OUT}/zelk.hhc "${hhc}")

# Index: every keyword, in alphabetical order.
list(SORT index CASE INSENSITIVE)
set(hhk "${sitemap_head}<UL>\n")
foreach(topic IN LISTS index)
  string(REPLACE "\t" ";" fields "${topic}")
  list(GET fields 1 keyword)
  list(GET fields 2 local)
  sitemap_item("${keyword}" "${local}" item)
  string(APPEND hhk "${item}")
endforeach()
string(APPEND hhk "</UL>\n</BODY>\n</HTML>\n")
file(WRITE ${OUT}/zelk.hhk "${hhk}")

list(TRANSFORM pages APPEND .html OUTPUT_VARIABLE files)
list(JOIN files "\n" files)
file(WRITE ${OUT}/zelk.hhp "[OPTIONS]
Compatibility=1.1 or later
Compiled file=zelk.chm
Contents file=zelk.hhc
Index file=zelk.hhk
Default topic=index.html
Display compile progress=No
Full-text search=Yes
Language=0x409 English (United States)
Title=${TITLE}

[FILES]
${files}
")

execute_process(COMMAND ${CHMCMD} zelk.hhp WORKING_DIRECTORY ${OUT}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT EXISTS ${OUT}/zelk.chm)
  message(FATAL_ERROR "chmcmd could not compile the help file:\n${output}")
endif()
