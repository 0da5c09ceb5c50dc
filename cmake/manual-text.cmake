# The manual page as a plain text for the Windows ZIP (MANUAL.TXT): formatted
# by groff for a plain terminal, without bold or underline (no backspaces
# for Notepad to show), in ASCII, with CR LF line ends as DOS and Notepad
# want them. Run as a script, or included with PAGE and OUT set:
#   cmake -DPAGE=doc/nodediff.1 -DOUT=MANUAL.TXT -P cmake/manual-text.cmake
find_program(NODEDIFF_GROFF groff)
if(NOT NODEDIFF_GROFF)
  message(FATAL_ERROR "groff not found: it makes MANUAL.TXT from the manual page. Install groff-base.")
endif()
get_filename_component(work "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${work}")
# ASCII has no e acute: it is shown as "e'".
file(READ "${PAGE}" page)
file(WRITE "${OUT}.man" ".char \\['e] e'\n${page}")
execute_process(COMMAND "${NODEDIFF_GROFF}" -man -Tascii -P -cbou -Wall "${OUT}.man"
  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
file(REMOVE "${OUT}.man")
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not format ${PAGE} (status ${status}):\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
