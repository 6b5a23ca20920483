# Builds a one-file page: the markup PAGE with its @STYLE@, @PROGRAM@ and
# @SCRIPT@ replaced by the style STYLE, the compiled program PROGRAM and
# the page's bundled script SCRIPT.
#
#   cmake -DPAGE=web/student/page.html -DSTYLE=web/student/page.css -DPROGRAM=doe-sim.js \
#         -DSCRIPT=page-script.js -DOUTPUT=doe-sim.html -P assemble.cmake

cmake_minimum_required(VERSION 3.25)

file(READ ${PAGE} page)
file(READ ${STYLE} style)
file(READ ${PROGRAM} program)
file(READ ${SCRIPT} script)

# Inside an inline <script> or <style>, these would end it early or change
# how the rest is read.
foreach(part style program script)
  string(TOLOWER "${${part}}" lower)
  foreach(bad "</script" "</style" "<!--")
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "assemble.cmake: the ${part} holds \"${bad}\"")
    endif()
  endforeach()
endforeach()

# Each marker is replaced in one pass over the page, not inside what an
# earlier one put in.
string(FIND "${page}" "@STYLE@" style_at)
string(FIND "${page}" "@PROGRAM@" program_at)
string(FIND "${page}" "@SCRIPT@" script_at)
if(style_at EQUAL -1 OR program_at EQUAL -1 OR script_at EQUAL -1
   OR NOT style_at LESS program_at OR NOT program_at LESS script_at)
  message(FATAL_ERROR
    "assemble.cmake: ${PAGE} needs @STYLE@, @PROGRAM@ and @SCRIPT@ in that order")
endif()
string(SUBSTRING "${page}" 0 ${style_at} head)
math(EXPR after "${style_at} + 7")
math(EXPR length "${program_at} - ${after}")
string(SUBSTRING "${page}" ${after} ${length} middle)
math(EXPR after "${program_at} + 9")
math(EXPR length "${script_at} - ${after}")
string(SUBSTRING "${page}" ${after} ${length} between)
math(EXPR after "${script_at} + 8")
string(SUBSTRING "${page}" ${after} -1 tail)

file(WRITE ${OUTPUT}.part
  "${head}${style}${middle}${program}${between}${script}${tail}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
